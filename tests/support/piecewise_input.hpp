#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pieces.hpp"

namespace testsupport {

// One way to read an input: in reads of at most `chunkSize` bytes, by `plan`, from a source whose
// size is known beforehand (as a file's is) or not (as a pipe's is not).
struct ReadingWay {
    std::size_t chunkSize;
    pieces::Plan plan;
    bool sizeKnown = true;
};

inline std::ostream& operator<<(std::ostream& out, const ReadingWay& way) {
    return out << "reads of " << way.chunkSize << " bytes, pieces of " << way.plan.pieceSize
               << " bytes, " << way.plan.workers << " workers, size "
               << (way.sizeKnown ? "known" : "unknown");
}

// Input from a string, read the given way. Once the text is given, a read fails with
// `errorAtEnd` if that is set, else it gives 0 for the end.
class StringSource : public pieces::Source {
  public:
    StringSource(std::string_view text, const ReadingWay& way, int errorAtEnd = 0)
        : rest_(text), way_(way), errorAtEnd_(errorAtEnd) {}

    pieces::ReadResult read(std::span<char> into) override {
        const std::size_t size =
            std::min({into.size(), std::max<std::size_t>(way_.chunkSize, 1), rest_.size()});
        std::copy_n(rest_.begin(), size, into.begin());
        rest_.remove_prefix(size);
        return {size, size == 0 ? errorAtEnd_ : 0};
    }

    [[nodiscard]] std::optional<std::uint64_t> size() const override {
        return way_.sizeKnown ? std::optional<std::uint64_t>(rest_.size()) : std::nullopt;
    }

    [[nodiscard]] std::unique_ptr<pieces::Source> readerAt(std::uint64_t offset) const override {
        const auto start = static_cast<std::size_t>(std::min<std::uint64_t>(offset, rest_.size()));
        return std::make_unique<StringSource>(rest_.substr(start), way_, errorAtEnd_);
    }

  private:
    std::string_view rest_;
    ReadingWay way_;
    int errorAtEnd_;
};

// The plain way: the input from start to end on this thread, in pieces larger than any input
// of the tests and the fuzzers.
inline const ReadingWay wholeAtOnce{std::string::npos, {.pieceSize = 1 << 16, .workers = 1}};

// Ways that put the ends of the pieces everywhere in a short input: on one thread, which reads
// piece after piece, each growing to the next place where a piece may end, and on several, which
// read stretches of the input at once, each piece holding the items that start in its stretch;
// in short reads and long.
inline std::vector<ReadingWay> manyWaysOfReading() {
    std::vector<ReadingWay> ways;
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::string::npos}) {
        for (const std::size_t pieceSize : {1U, 2U, 3U, 5U, 8U, 13U, 64U}) {
            for (const unsigned workers : {1U, 2U, 3U, 8U}) {
                for (const bool sizeKnown : {true, false}) {
                    ways.push_back(
                        {chunkSize, {.pieceSize = pieceSize, .workers = workers}, sizeKnown});
                }
            }
        }
    }
    return ways;
}

}  // namespace testsupport
