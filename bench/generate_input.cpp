// Writes a deterministic benchmark input to standard output.
// Usage: generate_input reports|pairs MEGABYTES
//   reports: lines of 5 to 8 levels between 1 and 99, mostly gentle runs with some faults;
//   pairs:   lines of two four-digit numbers, ten bytes a pair.
// The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t seed = 20261220;

// The standard engines are specified bit for bit; the distributions are not, so the values are
// drawn from the engine directly.
class Draw {
  public:
    int below(int bound) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(bound)); }

  private:
    std::mt19937_64 engine_{seed};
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

void appendPair(Draw& draw, std::string& line) {
    line += std::to_string(1000 + draw.below(9000));
    line += ' ';
    line += std::to_string(1000 + draw.below(9000));
    line += '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "reports" && kind != "pairs") {
        std::cerr << "usage: generate_input reports|pairs MEGABYTES\n";
        return 2;
    }
    const std::uint64_t bytes = std::stoull(argv[2]) * 1000 * 1000;
    Draw draw;
    std::string block;
    for (std::uint64_t written = 0; written < bytes; written += block.size()) {
        block.clear();
        while (block.size() < (1U << 16)) {
            kind == "reports" ? appendReport(draw, block) : appendPair(draw, block);
        }
        std::fwrite(block.data(), 1, block.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
