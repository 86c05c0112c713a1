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

}  // namespace

std::optional<std::string> readLevels(std::string_view line, LineEnd end, IntegerList* levels) {
    LevelBatches batches(levels);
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

}  // namespace reportsafe
