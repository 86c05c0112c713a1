#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader.hpp"

namespace testsupport {

// One way to read an input: in reads of at most `chunkSize` bytes, by `plan`.
struct ReadingWay {
    std::size_t chunkSize;
    reader::Plan plan;
};

inline std::ostream& operator<<(std::ostream& out, const ReadingWay& way) {
    if (way.chunkSize == std::string::npos) {
        out << "reads of any size";
    } else {
        out << "reads of " << way.chunkSize << " bytes";
    }
    return out << ", pieces of " << way.plan.pieceSize << " bytes, " << way.plan.threads
               << " threads";
}

// Input from a string, read the given way. The read that gives the last bytes says that the input
// ended, unless `errorAtEnd` is set: then the read after it fails with that. A read after the end
// fails with EIO, so that reading on past the end shows.
class StringSource : public reader::Source {
  public:
    StringSource(std::string_view text, const ReadingWay& way, int errorAtEnd = 0)
        : rest_(text), way_(way), errorAtEnd_(errorAtEnd) {}

    reader::ReadResult read(std::span<char> into) override {
        if (ended_) {
            return {.error = EIO};
        }
        if (rest_.empty() && errorAtEnd_ != 0) {
            return {.error = errorAtEnd_};
        }
        const std::size_t size =
            std::min({into.size(), std::max<std::size_t>(way_.chunkSize, 1), rest_.size()});
        std::copy_n(rest_.begin(), size, into.begin());
        rest_.remove_prefix(size);
        ended_ = rest_.empty() && errorAtEnd_ == 0;
        return {.size = size, .ended = ended_};
    }

  private:
    std::string_view rest_;
    ReadingWay way_;
    int errorAtEnd_;
    bool ended_ = false;
};

// The plain way: the input from start to end on this thread, in pieces larger than any input
// of the tests and the fuzzers.
inline const ReadingWay wholeAtOnce{std::string::npos, {.pieceSize = 1 << 16, .threads = 1}};

// Ways that put the ends of the pieces everywhere in a short input, read on one thread and
// on several, in short reads and long.
inline std::vector<ReadingWay> manyWaysOfReading() {
    std::vector<ReadingWay> ways;
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::string::npos}) {
        for (const std::size_t pieceSize : {1U, 2U, 3U, 5U, 8U, 13U, 64U}) {
            for (const unsigned threads : {1U, 2U, 3U, 8U}) {
                ways.push_back({chunkSize, {.pieceSize = pieceSize, .threads = threads}});
            }
        }
    }
    return ways;
}

}  // namespace testsupport
