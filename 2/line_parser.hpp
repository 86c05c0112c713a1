#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "reader.hpp"
#include "report_lists.hpp"

// The parser of reportsafe's input: what a line, a token and a level are.
namespace reportsafe {

// A line ends at a line feed, and a carriage return right before it belongs to the line end.
// The tokens of a line are separated by single spaces. Nothing else separates: a tab, for one,
// stays inside its token.
inline constexpr char lineFeed = '\n';
inline constexpr char tokenSeparator = ' ';

// Whether the line being read goes on beyond the bytes in view, or they are all of it.
enum class LineEnd { inView, beyond };

// Converts the space-separated tokens of `line` into levels, appended to `levels` where it is
// given, and returns what is wrong with the first token that holds no 32-bit number. Each
// token's level is read as a C-library integer conversion does: leading white space, an optional
// sign, then decimal digits up to the first other character; whatever follows in the token is
// ignored. Where the line goes on beyond `line`, so may its last token in view: what is wrong
// with it is told only where the bytes in view decide it, whatever follows, and all that the
// message says; nothing is told otherwise.
std::optional<std::string> readLevels(std::string_view line, LineEnd end, IntegerList* levels);

// A level of one or two digits, as most are, and the length of its token: zero where the token
// is not so. A token ends at a space, or at the line feed that ends its line.
struct ShortLevel {
    std::int32_t level;
    std::size_t length;
};

// Whether a byte ends a token: a space, or the line feed that ends the line.
inline bool endsToken(char c) {
    return c == tokenSeparator || c == lineFeed;
}

// Reads the token at `at`, of which three bytes are in view.
inline ShortLevel shortLevelAt(const char* at) {
    const auto first = static_cast<unsigned>(at[0] - '0');
    const auto second = static_cast<unsigned>(at[1] - '0');
    const bool oneEnds = endsToken(at[1]);
    const bool twoEnds = endsToken(at[2]);
    const bool one = first <= 9 && oneEnds;
    const bool two = first <= 9 && second <= 9 && twoEnds;
    const auto level = static_cast<std::int32_t>(two ? first * 10 + second : first);
    return {level, two ? std::size_t{2} : one ? std::size_t{1} : std::size_t{0}};
}

// Adds levels to a list a batch at a time, written in place in the room past the store's last
// node, which costs less than an insertion each; or drops them where there is no list. Nothing
// else may add to the store while it lives, for that would move the room.
class LevelBatches {
  public:
    explicit LevelBatches(IntegerList* levels) : levels_(levels) {
        if (levels_ != nullptr) {
            startBatch();
        }
    }

    void add(std::int32_t level) {
        if (levels_ == nullptr) {
            return;
        }
        *batchEnd_++ = lists::nodeInBatch(level);
        if (batchEnd_ == batchStart_ + batchLength) {
            flush();
            startBatch();
        }
    }

    // Adds the levels of the batch so far.
    void flush() {
        if (levels_ != nullptr && batchEnd_ != batchStart_) {
            levels_->appendBatch(static_cast<std::size_t>(batchEnd_ - batchStart_));
            batchStart_ = batchEnd_;
        }
    }

  private:
    static constexpr std::size_t batchLength = 64;

    void startBatch() { batchStart_ = batchEnd_ = levels_->store().roomFor(batchLength); }

    IntegerList* levels_;
    lists::Node<std::int32_t>* batchStart_ = nullptr;
    lists::Node<std::int32_t>* batchEnd_ = nullptr;
};

// Reads the short levels that stand at `at`, as most do, where they stand in the piece, so that a
// line of them alone needs no search for its end; moves `at` past them. Returns whether they
// end the line, line feed and all. Their batches end before the rest of the line is read.
inline bool readShortLevels(const char*& at, const char* end, IntegerList& levels) {
    LevelBatches batches(&levels);
    while (end - at >= 3) {
        const ShortLevel level = shortLevelAt(at);
        if (level.length == 0) {
            break;
        }
        batches.add(level.level);
        at += level.length + 1;
        if (at[-1] == lineFeed) {
            batches.flush();
            return true;
        }
    }
    batches.flush();
    return false;
}

// Reads the levels of the line that `piece` starts with into `levels`, takes the line and its
// line end off `piece`, and returns what is wrong with the line. It is the loop of every line
// read, and inlined where it is called: a call would return its outcome through memory, at some
// tenth more instructions for a line of short levels.
[[gnu::always_inline]] inline std::optional<std::string> readLine(std::string_view& piece,
                                                                  IntegerList& levels) {
    const char* at = piece.data();
    const char* const end = at + piece.size();
    if (readShortLevels(at, end, levels)) {
        piece = {at, static_cast<std::size_t>(end - at)};
        return std::nullopt;
    }
    // The rest of the line, from its first token that is not short.
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    const std::size_t lineEnd = std::min(rest.find(lineFeed), rest.size());
    std::string_view line = rest.substr(0, lineEnd);
    // A carriage return right before a line feed belongs to the line end.
    if (lineEnd < rest.size() && line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    piece = rest.substr(std::min(lineEnd + 1, rest.size()));
    return readLevels(line, LineEnd::inView, &levels);
}

// How many line feeds `bytes` starts with: as many empty lines. A long stretch is read eight bytes
// at a time (a word compare, as SWAR reads digits), for a loop over each byte costs as much as
// the rest of the program on a file of empty lines; and inline, as the loop of every line is.
inline std::size_t lineFeedsAtStart(std::string_view bytes) {
    constexpr std::uint64_t eightLineFeeds = 0x0101010101010101U * std::uint8_t{lineFeed};
    std::size_t count = 0;
    for (std::uint64_t eight = 0; bytes.size() - count >= sizeof eight; count += sizeof eight) {
        std::memcpy(&eight, bytes.data() + count, sizeof eight);
        if (eight != eightLineFeeds) {
            break;
        }
    }
    while (count < bytes.size() && bytes[count] == lineFeed) {
        ++count;
    }
    return count;
}

// Reports are read in pieces of whole lines. A line whose first bytes decide that it is refused
// is not read further.
inline constexpr reader::Items wholeLines = {
    .endsItem = [](char c) { return c == lineFeed; },
    .start =
        [](std::string_view lineStart) {
            return readLevels(lineStart, LineEnd::beyond, nullptr) ? reader::ItemStart::refused
                                                                   : reader::ItemStart::readOn;
        },
};

}  // namespace reportsafe
