#include "run_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform.hpp"

namespace io {
namespace {

using reader::Failure;
using reader::inputName;

// Writes all of `text` to `stream` and returns 0, or the errno value that stopped it, the same
// on every platform. An interrupted write is tried again with what is left.
int writeAll(std::FILE* stream, std::string_view text) {
    while (!text.empty()) {
        errno = 0;
        text.remove_prefix(std::fwrite(text.data(), 1, text.size(), stream));
        if (text.empty()) {
            break;
        }
        const int error = platform::writeFailure(errno);
        if (error != EINTR) {
            return error != 0 ? error : EIO;
        }
        std::clearerr(stream);
    }
    return std::fflush(stream) == 0 ? 0 : platform::writeFailure(errno);
}

// Writes a whole message with one call, so that messages of programs that share standard error
// never mix.
void tell(std::string_view program, std::string_view message) {
    std::string line(program);
    line += ": ";
    line += message;
    line += '\n';
    writeAll(stderr, line);
}

std::string describe(const Failure& failure) {
    std::string text = std::string(inputName) + ":";
    if (failure.line) {
        text += std::to_string(*failure.line) + ":";
    }
    return text + " " + failure.what;
}

}  // namespace

int runProgram(std::string_view program, const std::function<Outcome()>& body) {
    // A closed pipe or a file-size limit fails the write, which is then told, instead of ending
    // the program by a signal.
    platform::ignoreWriteSignals();
    platform::useLeanThreads();
    Outcome outcome;
    try {
        outcome = body();
    } catch (const std::bad_alloc&) {
        outcome = Failure{std::nullopt, "out of memory"};
    }
    if (const auto* failure = std::get_if<Failure>(&outcome)) {
        tell(program, describe(*failure));
        return 1;
    }
    // Unbuffered, so that the answer goes out in one write whose result is known.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (const int error = writeAll(stdout, std::get<std::string>(outcome)); error != 0) {
        tell(program,
             std::string("cannot write the result to standard output: ") + std::strerror(error));
        return 1;
    }
    return 0;
}

}  // namespace io
