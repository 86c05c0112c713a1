#pragma once

#include <cstddef>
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

// Reads the levels of the line that `piece` starts with into `levels`, takes the line and its
// line end off `piece`, and returns what is wrong with the line.
std::optional<std::string> readLine(std::string_view& piece, IntegerList& levels);

// How many line feeds `bytes` starts with: as many empty lines.
std::size_t lineFeedsAtStart(std::string_view bytes);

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
