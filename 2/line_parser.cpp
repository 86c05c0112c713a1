#include "line_parser.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "text.hpp"

namespace reportsafe {
namespace {

// Skips the white space that may precede a level. A space never does: it ends the token.
const char* skipBlanks(const char* first, const char* last) {
    while (first != last && *first != tokenSeparator && text::isSpace(*first)) {
        ++first;
    }
    return first;
}

// A token of a line and the level at its start.
struct LevelToken {
    std::string_view bytes;
    const char* numberStart;  // after the leading white space
    std::int32_t level;
    std::errc error;
};

// A level of one or two digits, as most are, and the length of its token: zero where the token
// is not so. A token ends at a space, or at the line feed that ends its line.
struct ShortLevel {
    std::int32_t level;
    std::size_t length;
};

// Whether a byte ends a token: a space, or the line feed that ends the line.
bool endsToken(char c) {
    return c == tokenSeparator || c == lineFeed;
}

// Reads the token at `at`, of which three bytes are in view.
ShortLevel shortLevelAt(const char* at) {
    const auto first = static_cast<unsigned>(at[0] - '0');
    const auto second = static_cast<unsigned>(at[1] - '0');
    const bool oneEnds = endsToken(at[1]);
    const bool twoEnds = endsToken(at[2]);
    const bool one = first <= 9 && oneEnds;
    const bool two = first <= 9 && second <= 9 && twoEnds;
    const auto level = static_cast<std::int32_t>(two ? first * 10 + second : first);
    return {level, two ? std::size_t{2} : one ? std::size_t{1} : std::size_t{0}};
}

// Hands the tokens of a line to `take` in order, until it returns false. A token runs from where
// it starts to the next space or the end of the line, and its level is read as a C-library
// integer conversion does: leading white space, an optional sign, then decimal digits up to the
// first other character, which ends it. Whatever follows the number in its token is ignored.
template <class Take>
void forEachToken(std::string_view line, Take take) {
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end) {
        if (end - at >= 3) {
            const ShortLevel level = shortLevelAt(at);
            if (level.length != 0) {
                if (!take(LevelToken{{at, level.length}, at, level.level, std::errc{}})) {
                    return;
                }
                at += level.length + 1;
                continue;
            }
        }
        const char* const numberStart = skipBlanks(at, end);
        std::int32_t level = 0;
        const auto [numberEnd, error] = text::readInt32(numberStart, end, level, line.data());
        const char* const tokenEnd = numberEnd == end || *numberEnd == tokenSeparator
                                         ? numberEnd
                                         : std::find(numberEnd, end, tokenSeparator);
        if (!take(LevelToken{
                {at, static_cast<std::size_t>(tokenEnd - at)}, numberStart, level, error})) {
            return;
        }
        at = tokenEnd == end ? end : tokenEnd + 1;
    }
}

// Adds levels to a list a batch at a time, written in place in the room past the store's last
// node, which costs less than an insertion each; or drops them where there is no list. Nothing
// else may add to the store while it lives, for that would move the room.
class LevelBatches {
  public:
    explicit LevelBatches(IntegerList* levels) : levels_(levels) {
        if (levels_ != nullptr) {
            makeRoom();
        }
    }

    void add(std::int32_t level) {
        if (levels_ == nullptr) {
            return;
        }
        *batchEnd_++ = lists::nodeInBatch(level);
        if (batchEnd_ == batchStart_ + batchLength) {
            flush();
            makeRoom();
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

    void makeRoom() { batchStart_ = batchEnd_ = levels_->store().roomFor(batchLength); }

    IntegerList* levels_;
    lists::Node<std::int32_t>* batchStart_ = nullptr;
    lists::Node<std::int32_t>* batchEnd_ = nullptr;
};

std::string describeBadLevel(std::string_view token, std::errc error) {
    if (token.empty()) {
        return "empty level (a leading space or two spaces in a row)";
    }
    if (error == std::errc::result_out_of_range) {
        return "level " + text::quote(token) + " is outside the 32-bit range";
    }
    return "level " + text::quote(token) + " is not a number";
}

// Whether the first bytes of a token that fails to convert, the last in view of a line that goes
// on beyond them, decide that it fails whatever follows, and the quote of its message.
bool decidedAlready(const LevelToken& token, std::string_view line) {
    const char* const end = line.data() + line.size();
    // A carriage return that ends what is in view may belong to the line end, and leave the
    // quoted token without it.
    std::string_view quoted = token.bytes;
    if (quoted.ends_with('\r')) {
        quoted.remove_suffix(1);
    }
    return text::failsWhateverFollows(
               {token.numberStart, static_cast<std::size_t>(end - token.numberStart)},
               token.error) &&
           text::quoteKnown(quoted);
}

// The levels of `line` added through `batches`, which the caller may have begun.
std::optional<std::string> readLevelsInto(std::string_view line, LineEnd end,
                                          LevelBatches& batches) {
    std::optional<std::string> problem;
    forEachToken(line, [&](const LevelToken& token) {
        if (token.error == std::errc{}) {
            batches.add(token.level);
            return true;
        }
        // A space ends a token for good; only the last token in view of a line that goes on
        // beyond it may go on.
        if (end == LineEnd::inView || token.bytes.end() != line.end() ||
            decidedAlready(token, line)) {
            problem = describeBadLevel(token.bytes, token.error);
        }
        return false;
    });
    batches.flush();
    return problem;
}

}  // namespace

// A long stretch is read eight bytes at a time (a word compare, as SWAR reads digits), for a loop
// over each byte costs as much as the rest of the program on a file of empty lines.
std::size_t lineFeedsAtStart(std::string_view bytes) {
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

std::optional<std::string> readLine(std::string_view& piece, IntegerList& levels) {
    LevelBatches batches(&levels);
    const char* at = piece.data();
    const char* const end = at + piece.size();
    // Short levels are read where they stand in the piece, so that a line of them alone, as
    // most are, needs no search for its end.
    while (end - at >= 3) {
        const ShortLevel level = shortLevelAt(at);
        if (level.length == 0) {
            break;
        }
        batches.add(level.level);
        at += level.length + 1;
        if (at[-1] == lineFeed) {
            piece = {at, static_cast<std::size_t>(end - at)};
            batches.flush();
            return std::nullopt;
        }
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
    return readLevelsInto(line, LineEnd::inView, batches);
}

std::optional<std::string> readLevels(std::string_view line, LineEnd end, IntegerList* levels) {
    LevelBatches batches(levels);
    return readLevelsInto(line, end, batches);
}

}  // namespace reportsafe
