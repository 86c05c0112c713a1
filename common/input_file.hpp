#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pieces.hpp"

namespace io {

// The file input.txt of the working directory, opened for reading at construction and closed
// when the object goes away. Its bytes are read in order, without a UTF-8 byte-order mark at its
// very start; a file that could not be opened fails its first read with the reason.
class InputFile : public pieces::Source {
  public:
    InputFile();

    pieces::ReadResult read(std::span<char> into) override;
    // Known for a regular file.
    [[nodiscard]] std::optional<std::uint64_t> size() const override;
    [[nodiscard]] std::unique_ptr<pieces::Source> readerAt(std::uint64_t offset) const override;

  private:
    // Opens the file to read from `start` bytes into it.
    explicit InputFile(std::uint64_t start);

    pieces::ReadResult readFromFile(std::span<char> into);

    std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
    std::uint64_t skipped_ = 0;  // the length of the byte-order mark, where there is one
    std::string ahead_;          // bytes read ahead to look for it, not yet given
    int error_ = 0;              // what stopped reading, to be told once those are given
};

}  // namespace io
