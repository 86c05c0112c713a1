# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 toolchain. The programs may use all
# 4 GB of address space that 64-bit Windows gives a 32-bit program marked large-address-aware.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_LINKER_FLAGS -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
