#include "text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace text {
namespace {

// What readInt32 must give: what std::from_chars gives, but that a '+' sign is read as well, and
// a '+' or '-' with no digit after it is no number.
struct Read {
    std::ptrdiff_t length;  // of what was read, or 0 where it was no number
    std::errc error;
    std::int32_t number;  // where it was read

    bool operator==(const Read&) const = default;
};

// Reads `text`, which follows `before`: bytes that readInt32 may read too, as it reads the eight
// bytes that end with a number near the end.
Read readWith(std::string_view text, bool exact, std::string_view before = "") {
    // A copy of just the size of the text, so that a sanitizer tells of any read past its end.
    std::vector<char> input(before.begin(), before.end());
    input.insert(input.end(), text.begin(), text.end());
    const char* const readable = input.data();
    const char* const first = readable + before.size();
    const char* const last = readable + input.size();
    std::int32_t number = 0;
    std::from_chars_result result{};
    if (exact) {
        const bool plus = !text.empty() && text.front() == '+';
        const bool signOnly = plus && text.size() > 1 && text[1] == '-';
        result = signOnly ? std::from_chars_result{first, std::errc::invalid_argument}
                          : std::from_chars(plus ? first + 1 : first, last, number);
        if (result.ec == std::errc::invalid_argument) {
            result.ptr = first;
        }
    } else {
        result = readInt32(first, last, number, readable);
    }
    return {result.ptr - first, result.ec, result.ec == std::errc{} ? number : 0};
}

void PrintTo(const Read& read, std::ostream* out) {
    *out << read.length << " bytes, error " << static_cast<int>(read.error) << ", " << read.number;
}

TEST(ReadInt32, ReadsAsTheExactConversionDoesWhateverFollowsAndWhereverTheBytesEnd) {
    std::vector<std::string> numbers = {"0",
                                        "7",
                                        "-7",
                                        "+7",
                                        "-0",
                                        "12345",
                                        "-12345",
                                        "1234567",
                                        "12345678",
                                        "-12345678",
                                        "+12345678",
                                        "123456789",
                                        "000000012",
                                        "0000000000012",
                                        "2147483647",
                                        "-2147483648",
                                        "2147483648",
                                        "-2147483649",
                                        "99999999999",
                                        "+2147483647",
                                        "",
                                        "-",
                                        "+",
                                        "+-1",
                                        "--1",
                                        "x1"};
    // Every length of a string of digits, from one to twelve.
    for (std::string digits = "9"; digits.size() <= 12;
         digits += std::to_string(digits.size() % 10)) {
        numbers.push_back(digits);
    }
    // Bytes just outside the digits on either side, a space, a byte above 0x7f, and none.
    const std::vector<std::string> followers = {"",     " ",    "/",  ":",  "a",
                                                "\x80", "\xff", "\n", "0/", "12 34 56 78 90"};
    // Bytes before the number that may be read, digits among them, of every length up to more
    // than a word.
    const std::vector<std::string> befores = {"", "7", "1234567", "12345678", " 9 9 9 9 9"};
    for (const auto& number : numbers) {
        for (const auto& follower : followers) {
            for (const auto& before : befores) {
                const std::string input = number + follower;
                SCOPED_TRACE(testing::Message() << "\"" << before << "|" << input << "\"");
                EXPECT_EQ(readWith(input, false, before), readWith(input, true));
            }
        }
    }
}

TEST(Quote, EscapesWhatIsNoPrintableAsciiAndCutsAfter40Bytes) {
    struct Case {
        const char* why;
        std::string input;
        std::string quoted;
    };
    const std::vector<Case> table = {
        {"nothing", "", R"("")"},
        {"printable ASCII, from the space to the tilde", " az~", R"(" az~")"},
        {"a quote and a backslash", R"(a"\)", R"("a\"\\")"},
        {"NUL, the last control byte, and DEL", std::string("\0\x1f\x7f", 3), R"("\000\037\177")"},
        {"the bytes from 128 up", "\x80\xff", R"("\200\377")"},
        {"exactly 40 bytes", std::string(40, 'a'), '"' + std::string(40, 'a') + '"'},
        {"41 bytes", std::string(41, 'a'), '"' + std::string(40, 'a') + "\"..."},
        {"a byte escaped past the 40th is cut", std::string(40, 'a') + "\x7f",
         '"' + std::string(40, 'a') + "\"..."},
    };
    for (const auto& [why, input, quoted] : table) {
        SCOPED_TRACE(why);
        EXPECT_EQ(quote(input), quoted);
    }
}

}  // namespace
}  // namespace text
