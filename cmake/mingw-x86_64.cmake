# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain. ASLR may place the
# programs anywhere in the 64-bit address space (--high-entropy-va), which they may all use.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_LINKER_FLAGS -Wl,--high-entropy-va)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
