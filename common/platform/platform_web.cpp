// The platform layer of the web: a WebAssembly module in a browser or under Node.js, built
// without threads, whose linear memory grows and is never given back.
#include <cstddef>

#include "platform.hpp"

namespace platform {

// The module is built without threads, so one CPU does all the work, whatever the machine has.
unsigned usableCpuCount() {
    return 1;
}

// WebAssembly memory has no pages of other sizes to ask for.
std::size_t hugePageBytes() {
    return 0;
}

void* mapHugePages(std::size_t /*bytes*/) noexcept {
    return nullptr;
}

void unmapHugePages(void* /*block*/, std::size_t /*bytes*/) noexcept {}

// The module's memory may grow to the most the build allows, and nothing limits it below that.
bool memoryLimited() {
    return false;
}

void useLeanThreads() {}

// The module reads the files that its host hands it, none of them a pipe.
void widenPipe(std::FILE* /*file*/, std::size_t /*bytes*/) {}

// No signal ends the module: a write that fails says why.
void ignoreWriteSignals() {}

int writeFailure(int error) {
    return error;
}

}  // namespace platform
