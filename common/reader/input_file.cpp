#include "input_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform.hpp"

namespace reader {
namespace {

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

// How far the writer of a pipe may run ahead of the reader: a few pieces, so that a reader busy
// with one finds the next waiting. The most that Linux grants to a user by default.
constexpr std::size_t pipeBytes = std::size_t{1} << 20U;

}  // namespace

// Binary mode: a carriage return before a line feed reaches the programs on every platform.
InputFile::InputFile() : file_(std::fopen(inputName, "rb"), &std::fclose) {
    if (!file_) {
        openError_ = errno;
        // Some C runtimes say only "Permission denied" for a directory; the name says more.
        std::error_code ignored;
        if (std::filesystem::is_directory(inputName, ignored)) {
            openError_ = EISDIR;
        }
        return;
    }
    // Unbuffered: each read goes straight into the piece, as one request of the size the piece
    // asks for, rather than in reads of the stream's buffer size, copied on.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    platform::widenPipe(file_.get(), pipeBytes);
}

ReadResult InputFile::read(std::span<char> into) {
    if (!file_) {
        return {.error = openError_};
    }
    ReadResult got = readFromFile(into);
    if (!begun_) {
        begun_ = true;
        // The first read fills more than the mark's three bytes unless the file ends first, so
        // the mark is whole in it if it is there, and something follows it unless the file ends.
        if (std::string_view(into.data(), got.size).starts_with(byteOrderMark)) {
            const auto rest = into.subspan(byteOrderMark.size(), got.size - byteOrderMark.size());
            std::copy(rest.begin(), rest.end(), into.begin());
            got.size -= byteOrderMark.size();
        }
    }
    return got;
}

// Fills `into` unless the file ends or a read fails first. An interrupted read is tried again.
ReadResult InputFile::readFromFile(std::span<char> into) {
    std::size_t got = 0;
    while (true) {
        errno = 0;
        got += std::fread(into.data() + got, 1, into.size() - got, file_.get());
        if (got == into.size()) {
            return {.size = got};
        }
        if (std::ferror(file_.get()) == 0) {
            return {.size = got, .ended = true};
        }
        const int error = errno;
        if (error != EINTR) {
            return {.size = got, .error = error != 0 ? error : EIO};
        }
        std::clearerr(file_.get());
    }
}

}  // namespace reader
