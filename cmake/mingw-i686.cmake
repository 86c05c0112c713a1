# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A console program that runs without the toolchain's DLLs beside it, and that may use all 4 GB
# of address space that 64-bit Windows gives a 32-bit program marked large-address-aware. Windows
# loads it at a random address (ASLR, --dynamicbase) and runs no code from its data (DEP,
# --nxcompat). The header holds no link time, so that one source gives one program.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--large-address-aware -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp")
# The build's test programs run under Wine, where it is installed.
find_program(WINE wine)
if(WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE})
endif()
