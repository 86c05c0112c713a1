#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <random>
#include <vector>

// What the tests of the lists over each store share: a standard list as the model of a list, and
// the checks of one against the other.
namespace testsupport {

using ModelValue = std::int64_t;
using Model = std::list<ModelValue>;

// The values of `list` from the front, or from the back, but no more than `most` of them, so
// that a list whose links go wrong shows it rather than going round for ever.
template <class List>
std::vector<ModelValue> valuesOf(const List& list, std::size_t most, bool fromTheBack = false) {
    std::vector<ModelValue> values;
    if (fromTheBack) {
        for (auto at = list.end(); at != list.begin() && values.size() < most;) {
            values.push_back(*--at);
        }
    } else {
        for (auto at = list.begin(); at != list.end() && values.size() < most; ++at) {
            values.push_back(*at);
        }
    }
    return values;
}

template <class List>
void expectSame(const List& list, const Model& model) {
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(list.empty(), model.empty());
    EXPECT_EQ(valuesOf(list, model.size() + 1), std::vector(model.begin(), model.end()));
    EXPECT_EQ(valuesOf(list, model.size() + 1, true), std::vector(model.rbegin(), model.rend()));
    if (!model.empty()) {
        EXPECT_EQ(list.front(), model.front());
        EXPECT_EQ(list.back(), model.back());
    }
}

// Removes the front, or the value at a random place, from both.
template <class List>
void removeOne(List& list, Model& model, std::mt19937& random) {
    if (model.empty()) {
        return;
    }
    if (random() % 2 == 0) {
        list.pop_front();
        model.pop_front();
        return;
    }
    const std::size_t index = random() % model.size();
    list.removeAt(index);
    model.erase(std::next(model.begin(), static_cast<std::ptrdiff_t>(index)));
}

}  // namespace testsupport
