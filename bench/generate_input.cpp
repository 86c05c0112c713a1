// Writes a deterministic benchmark input to standard output.
// Usage: generate_input reports|pairs MEGABYTES
//        generate_input five-digit|zipf|uniform MILLIONS_OF_PAIRS
//   reports:    lines of 5 to 8 levels between 1 and 99, mostly gentle runs with some faults;
//   pairs:      lines of two four-digit numbers, ten bytes a pair (9,000 distinct numbers);
//   five-digit: lines of two numbers from 10000 to 99999 (90,000 distinct numbers);
//   zipf:       lines of two numbers from 1 to 6,000,000, the number k drawn with a weight of
//               k^-1.1 (about a million distinct numbers in ten million pairs);
//   uniform:    lines of two numbers drawn evenly from the whole signed 32-bit range.
// The same arguments always give the same bytes: the values are drawn from the engine directly
// and computed with the basic operations of IEEE arithmetic alone, which are exact to the bit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t seed = 20261220;

// The standard engines are specified bit for bit; the distributions are not, so the values are
// drawn from the engine directly.
class Draw {
  public:
    int below(int bound) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(bound)); }

    // A number evenly from [0, 1), of 53 random bits.
    double unit() { return static_cast<double>(engine_() >> 11U) * 0x1p-53; }

    std::int32_t anyInt32() { return static_cast<std::int32_t>(engine_() >> 32U); }

  private:
    std::mt19937_64 engine_{seed};
};

// Numbers from 1 to `count`, k drawn with a weight of k^-s for s = 1.1, by inverting the
// cumulative weights with a binary search.
class ZipfNumbers {
  public:
    explicit ZipfNumbers(std::uint32_t count) {
        cumulative_.reserve(count);
        double sum = 0;
        double tenthRoot = 1;
        for (std::uint32_t k = 1; k <= count; ++k) {
            tenthRoot = tenthRootNear(k, tenthRoot);
            // k^-1.1 = 1 / (k * k^0.1)
            sum += 1 / (k * tenthRoot);
            cumulative_.push_back(sum);
        }
    }

    std::uint32_t draw(Draw& draw) const {
        const double at = draw.unit() * cumulative_.back();
        const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), at);
        return static_cast<std::uint32_t>(std::min(
            found - cumulative_.begin() + 1, static_cast<std::ptrdiff_t>(cumulative_.size())));
    }

  private:
    // x^0.1 by Newton's method on y^10 = x from `near`, the root of a number just below x. The
    // library's pow is not exact to the bit, and may differ from one system to another.
    static double tenthRootNear(double x, double near) {
        double y = near;
        for (int step = 0; step < 4; ++step) {
            double ninth = y;
            for (int power = 1; power < 9; ++power) {
                ninth *= y;
            }
            y = (9 * y + x / ninth) / 10;
        }
        return y;
    }

    std::vector<double> cumulative_;
};

void appendReport(Draw& draw, std::string& line) {
    const int count = 5 + draw.below(4);
    const int direction = draw.below(2) == 0 ? 1 : -1;
    int level = 10 + draw.below(80);
    for (int i = 0; i < count; ++i) {
        line += std::to_string(level);
        line += i + 1 < count ? ' ' : '\n';
        const int roll = draw.below(20);
        const int step = roll == 0 ? 0 : roll == 1 ? -2 : roll == 2 ? 5 : 1 + draw.below(3);
        level = std::max(1, std::min(99, level + direction * step));
    }
}

template <class Number>
void appendPair(Number first, Number second, std::string& line) {
    line += std::to_string(first);
    line += ' ';
    line += std::to_string(second);
    line += '\n';
}

// A pair of numbers of `digits` digits each, drawn evenly, the left first.
void appendDigitsPair(Draw& draw, int digits, std::string& line) {
    int lowest = 1;
    for (int digit = 1; digit < digits; ++digit) {
        lowest *= 10;
    }
    const int count = 9 * lowest;
    const int first = lowest + draw.below(count);
    appendPair(first, lowest + draw.below(count), line);
}

// Writes what `append(block)` adds in blocks of at least 64 kB, until at least `bytes` are
// written, or exactly `items` calls have appended.
template <class Append>
int writeBlocks(Append append, std::uint64_t bytes, std::uint64_t items) {
    std::string block;
    std::uint64_t appended = 0;
    for (std::uint64_t written = 0; written < bytes && appended < items; written += block.size()) {
        block.clear();
        while (block.size() < (1U << 16) && appended < items) {
            append(block);
            ++appended;
        }
        std::fwrite(block.data(), 1, block.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view kind = argc == 3 ? argv[1] : "";
    const bool bySize = kind == "reports" || kind == "pairs";
    if (!bySize && kind != "five-digit" && kind != "zipf" && kind != "uniform") {
        std::cerr << "usage: generate_input reports|pairs MEGABYTES\n"
                     "       generate_input five-digit|zipf|uniform MILLIONS_OF_PAIRS\n";
        return 2;
    }
    const std::uint64_t amount = std::stoull(argv[2]) * 1000 * 1000;
    constexpr auto unlimited = ~std::uint64_t{0};
    const auto bytes = bySize ? amount : unlimited;
    const auto pairs = bySize ? unlimited : amount;
    Draw draw;
    if (kind == "reports") {
        return writeBlocks([&](std::string& block) { appendReport(draw, block); }, bytes, pairs);
    }
    if (kind == "pairs") {
        return writeBlocks([&](std::string& block) { appendDigitsPair(draw, 4, block); }, bytes,
                           pairs);
    }
    if (kind == "five-digit") {
        return writeBlocks([&](std::string& block) { appendDigitsPair(draw, 5, block); }, bytes,
                           pairs);
    }
    if (kind == "zipf") {
        const ZipfNumbers zipf(6'000'000);
        return writeBlocks(
            [&](std::string& block) {
                const auto first = zipf.draw(draw);
                appendPair(first, zipf.draw(draw), block);
            },
            bytes, pairs);
    }
    return writeBlocks(
        [&](std::string& block) {
            const auto first = draw.anyInt32();
            appendPair(first, draw.anyInt32(), block);
        },
        bytes, pairs);
}
