// The platform layer of Windows, 32-bit and 64-bit.
#include "platform.hpp"

#define WIN32_LEAN_AND_MEAN
// So that std::max stays a function; MinGW's C++ headers ask for it themselves.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace platform {

unsigned usableCpuCount() {
    return std::max(1U, std::thread::hardware_concurrency());
}

std::size_t hugePageBytes() {
    return 0;
}

void* mapHugePages(std::size_t /*bytes*/) noexcept {
    return nullptr;
}

void unmapHugePages(void* /*block*/, std::size_t /*bytes*/) noexcept {}

bool memoryLimited() {
    return false;
}

void useLeanThreads() {}

void widenPipe(std::FILE* /*file*/, std::size_t /*bytes*/) {}

// Windows has neither SIGPIPE nor SIGXFSZ: a write that fails says why.
void ignoreWriteSignals() {}

int writeFailure(int error) {
    // A pipe whose reading end is closed: Windows says that it is being closed, Wine that it is
    // not connected.
    const DWORD systemError = GetLastError();
    if (error == EINVAL &&
        (systemError == ERROR_NO_DATA || systemError == ERROR_PIPE_NOT_CONNECTED ||
         systemError == ERROR_BROKEN_PIPE)) {
        return EPIPE;
    }
    return error;
}

}  // namespace platform
