#include "input_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace io {
namespace {

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

}  // namespace

// Binary mode: a carriage return before a line feed reaches the programs on every platform.
InputFile::InputFile() : file_(std::fopen(inputName, "rb"), &std::fclose) {
    if (!file_) {
        error_ = errno;
        // Some C runtimes say only "Permission denied" for a directory; the name says more.
        std::error_code ignored;
        if (std::filesystem::is_directory(inputName, ignored)) {
            error_ = EISDIR;
        }
        return;
    }
    ahead_.resize(byteOrderMark.size());
    const auto [size, error] = readFromFile(ahead_);
    ahead_.resize(size);
    error_ = error;
    if (ahead_ == byteOrderMark) {
        ahead_.clear();
    }
}

pieces::ReadResult InputFile::read(std::span<char> into) {
    const std::size_t fromAhead = std::min(ahead_.size(), into.size());
    std::copy_n(ahead_.begin(), fromAhead, into.begin());
    ahead_.erase(0, fromAhead);
    if (error_ != 0) {
        return {fromAhead, ahead_.empty() ? error_ : 0};
    }
    const auto [size, error] = readFromFile(into.subspan(fromAhead));
    return {fromAhead + size, error};
}

// Fills `into` unless the file ends first. An interrupted read is tried again.
pieces::ReadResult InputFile::readFromFile(std::span<char> into) {
    std::size_t got = 0;
    while (true) {
        errno = 0;
        got += std::fread(into.data() + got, 1, into.size() - got, file_.get());
        if (got == into.size() || std::ferror(file_.get()) == 0) {
            return {got, 0};
        }
        const int error = errno;
        if (error != EINTR) {
            return {got, error != 0 ? error : EIO};
        }
        std::clearerr(file_.get());
    }
}

}  // namespace io
