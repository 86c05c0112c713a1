# Cross-compiles for the web with Debian's emscripten: each program a WebAssembly module and the
# JavaScript that loads it, in a browser or under Node.js.
find_program(EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten_root
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# The build's test programs run under Node.js. Node.js 20 has a fetch() that takes no file path,
# which the loader of this emscripten would use for the WebAssembly file; without it, it reads
# the file.
find_program(NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE} --no-experimental-fetch)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
# The linker runs Node.js programs of emscripten's that need Debian's acorn, which Node.js finds
# only where NODE_PATH names its folder; so do the checks that CMake links.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_C_LINKER_LAUNCHER CMAKE_CXX_LINKER_LAUNCHER)
# The programs catch what they throw (std::bad_alloc among it), which emscripten builds only where
# asked, in every object and at the link. Their memory grows as they need it, up to the 4 GB that
# a 32-bit WebAssembly module addresses.
set(CMAKE_CXX_FLAGS_INIT -fexceptions)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH -sMAXIMUM_MEMORY=4GB")
