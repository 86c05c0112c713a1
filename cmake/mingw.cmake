# What both Windows toolchains share: Debian's MinGW-w64 compilers for CMAKE_SYSTEM_PROCESSOR,
# with the linker flags MINGW_LINKER_FLAGS besides those below. Included by mingw-i686.cmake and
# mingw-x86_64.cmake, which set both.
set(CMAKE_SYSTEM_NAME Windows)
set(mingw_target ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A console program that runs without the toolchain's DLLs beside it. Windows loads it at a
# random address (ASLR, --dynamicbase) and runs no code from its data (DEP, --nxcompat). The
# header holds no link time, so that one source gives one program.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp ${MINGW_LINKER_FLAGS}")
# The build's test programs run under Wine, where it is installed: a 32-bit program under
# Debian's wine, a 64-bit one under its 64-bit loader, which starts it directly, where wine would
# start it through start.exe.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
  find_program(WINE64 wine64 PATHS /usr/lib/wine)
  set(wine ${WINE64})
else()
  find_program(WINE wine)
  set(wine ${WINE})
endif()
if(wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${wine})
endif()
