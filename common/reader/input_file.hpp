#pragma once

#include <cstdio>
#include <memory>
#include <span>

#include "source.hpp"

namespace reader {

// The file that both programs read, in the working directory.
inline constexpr const char* inputName = "input.txt";

// The file input.txt of the working directory, opened once for reading at construction and
// closed when the object goes away; everything is read through that one open file, whatever
// happens to the name meanwhile. Its bytes are read in order, without a UTF-8 byte-order mark at
// its very start, up to the first end of the file that a read meets, which ends them: a terminal
// ends its input at the first end-of-file character. A file that could not be opened fails its
// first read with the reason. The first read must ask for more than the three bytes of the mark,
// as a piece does.
class InputFile : public Source {
  public:
    InputFile();

    ReadResult read(std::span<char> into) override;

  private:
    ReadResult readFromFile(std::span<char> into);

    std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
    int openError_ = 0;   // why the file could not be opened
    bool begun_ = false;  // whether the first read, which drops the mark, is done
};

}  // namespace reader
