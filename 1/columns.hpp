#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "integer_list.hpp"

namespace pairscore {

// A stretch of a column. Threads may work through different stretches of one column at once.
struct Stretch {
    IntegerList::const_iterator first;
    IntegerList::const_iterator last;

    [[nodiscard]] IntegerList::const_iterator begin() const { return first; }
    [[nodiscard]] IntegerList::const_iterator end() const { return last; }
};

// Where the pieces of the file begin in a column, so that the column can be cut into stretches
// without walking it.
class PieceMarks {
  public:
    // Marks that the `count` numbers of a piece begin at `start`.
    void mark(IntegerList::const_iterator start, std::size_t count) {
        if (count > 0) {
            starts_.emplace_back(start, count);
        }
        total_ += count;
    }

    // `column`, whose pieces these marks mark, cut at piece starts into at most `parts`
    // stretches of about the same length.
    [[nodiscard]] std::vector<Stretch> stretches(const IntegerList& column, unsigned parts) const {
        const std::size_t longest = (total_ + parts - 1) / std::max(parts, 1U);
        std::vector<Stretch> cut;
        auto begin = column.begin();
        std::size_t length = 0;
        for (const auto& [start, count] : starts_) {
            if (length >= longest && length > 0) {
                cut.push_back({begin, start});
                begin = start;
                length = 0;
            }
            length += count;
        }
        cut.push_back({begin, column.end()});
        return cut;
    }

  private:
    std::vector<std::pair<IntegerList::const_iterator, std::size_t>> starts_;
    std::size_t total_ = 0;
};

}  // namespace pairscore
