#include "run_program.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// Says that memory ran out where no line applies, and returns the exit status. It allocates
// nothing, for nothing may be left, and writes the message with one call, as tell() does.
int outOfMemory(std::string_view program) {
    std::array<char, 128> line{};
    std::size_t length = 0;
    for (const std::string_view part :
         {program, std::string_view(": "), std::string_view(inputName),
          std::string_view(": out of memory\n")}) {
        const std::size_t taken = std::min(part.size(), line.size() - length);
        std::copy_n(part.begin(), taken, line.begin() + static_cast<std::ptrdiff_t>(length));
        length += taken;
    }
    writeAll(stderr, std::string_view(line.data(), length));
    return 1;
}

// Throwing std::bad_alloc takes memory for the exception itself. Where there is none, the C++
// runtime takes it from an emergency pool of its own, which it allocates as the program starts;
// under a limit on address space that leaves little beyond what loading the program takes, even
// that pool may be missing, and the runtime then ends the program with std::terminate. So a run
// holds a reserve from its start, which the first allocation that fails gives back: it still
// fails, with a std::bad_alloc that the reserve's memory makes, and later failures throw as the
// runtime throws them (the memory reserve that a new-handler releases, a standard use of one). The
// reserve is far larger than the exception and the message that follow.
constexpr std::size_t reserveBytes = std::size_t{16} << 10U;

// The reserve, while it is held.
std::atomic<void*>& reserve() {
    static std::atomic<void*> held = nullptr;
    return held;
}

// The new-handler of a run. Threads that run out at once each throw; the first gives the reserve
// back.
[[noreturn]] void giveBackReserve() {
    std::set_new_handler(nullptr);
    std::free(reserve().exchange(nullptr));  // NOLINT(*-no-malloc)
    throw std::bad_alloc();
}

// Takes the reserve, or says that there is not even room for it. It is taken with malloc, which
// says when it has no memory: the nothrow operator new of libstdc++ is the throwing one in a try
// block, and the throw is what fails here.
bool holdReserve() {
    reserve() = std::malloc(reserveBytes);  // NOLINT(*-no-malloc, *-owning-memory)
    if (reserve() == nullptr) {
        return false;
    }
    std::set_new_handler(giveBackReserve);
    return true;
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
    if (!holdReserve()) {
        return outOfMemory(program);
    }
    // A closed pipe or a file-size limit fails the write, which is then told, instead of ending
    // the program by a signal.
    platform::ignoreWriteSignals();
    platform::useLeanThreads();
    Outcome outcome;
    try {
        outcome = body();
    } catch (const std::bad_alloc&) {
        return outOfMemory(program);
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
