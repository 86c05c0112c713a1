# Installing and packaging. `cmake --install` puts the programs, their manual pages, the README
# and the licence under the prefix; CPack makes of that a Debian package and a .tar.gz on Linux,
# for Windows a .zip of the two .exe files, their manual pages as plain text, a short README on
# running them, and the licence, and for the web a .zip of the page, the two modules and the
# licence.
include(GNUInstallDirs)

set(PACKAGE_MAINTAINER "Seed 7fae1eaa maintainers <maintainers@seed-7fae1eaa.invalid>"
    CACHE STRING "Who maintains the packages, as Debian writes it")

# Each package is named by the platform of its programs: win32 or win64, web, and on Linux the
# architecture as Debian names it (amd64, arm64), which dpkg-architecture tells from the
# compiler's target.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  endif()
elseif(EMSCRIPTEN)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-web)
else()
  find_program(DPKG_ARCHITECTURE dpkg-architecture)
  if(DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND ${DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  else()
    set(architecture ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${architecture})
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture})
endif()

if(WIN32)
  # What a Windows user opens without tools: text with CR LF line ends, the manual pages
  # formatted by groff on the build machine.
  find_program(GROFF groff REQUIRED)
  configure_file(cmake/windows-readme.txt.in windows-readme.txt @ONLY)
  set(windows_text)
  # Makes `output` in the zip's files from `input`, text as it is, or, with a fourth argument, a
  # manual page formatted by groff, whose tips for another file or a pipe give way to those of
  # Windows in that file.
  function(add_windows_text input output)
    set(formatting)
    set(other_input ${ARGN})
    if(other_input)
      set(formatting -DGROFF=${GROFF} -DOTHER_INPUT=${other_input})
    endif()
    add_custom_command(OUTPUT windows/${output}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=windows/${output}
                               ${formatting} -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
                       DEPENDS ${input} ${other_input} ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set(windows_text ${windows_text} ${CMAKE_BINARY_DIR}/windows/${output} PARENT_SCOPE)
  endfunction()
  foreach(PROGRAM IN ITEMS pairscore reportsafe)
    configure_file(cmake/windows-other-input.man.in windows-other-input/${PROGRAM}.man @ONLY)
  endforeach()
  add_windows_text(${CMAKE_BINARY_DIR}/1/pairscore.1 pairscore.txt
                   ${CMAKE_BINARY_DIR}/windows-other-input/pairscore.man)
  add_windows_text(${CMAKE_BINARY_DIR}/2/reportsafe.1 reportsafe.txt
                   ${CMAKE_BINARY_DIR}/windows-other-input/reportsafe.man)
  add_windows_text(${CMAKE_BINARY_DIR}/windows-readme.txt README.txt)
  add_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  add_custom_target(windows_text ALL DEPENDS ${windows_text})

  # Whoever unpacks the zip finds everything at its top.
  install(TARGETS reportsafe pairscore RUNTIME DESTINATION .)
  install(FILES ${windows_text} DESTINATION .)
elseif(EMSCRIPTEN)
  # The page, which web/assemble.js makes of web/ and the modules, at the top, so that its
  # index.html opens as it is; the modules themselves in modules/, for a page or a worker of
  # someone else's. The page is made on every build, as its sources are web/'s to name.
  find_program(NODE node REQUIRED)
  add_custom_target(web_page ALL
                    COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/assemble.js ${CMAKE_BINARY_DIR}
                            ${CMAKE_BINARY_DIR}/page
                    DEPENDS reportsafe pairscore
                    COMMENT "Assembling the page")
  install(DIRECTORY ${CMAKE_BINARY_DIR}/page/ DESTINATION .)
  foreach(program IN ITEMS reportsafe pairscore)
    install(FILES $<TARGET_FILE:${program}> $<TARGET_FILE_DIR:${program}>/${program}.wasm
            DESTINATION modules)
  endforeach()
  install(FILES LICENSE DESTINATION .)
else()
  # Manual pages and the changelog go out compressed, without a name or time in them, as Debian
  # wants them.
  find_program(GZIP gzip REQUIRED)
  configure_file(cmake/changelog.in changelog @ONLY)
  set(compressed)
  foreach(file IN ITEMS 1/pairscore.1 2/reportsafe.1 changelog)
    add_custom_command(OUTPUT ${file}.gz
                       COMMAND ${GZIP} -9nkf ${file}
                       DEPENDS ${CMAKE_BINARY_DIR}/${file}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    list(APPEND compressed ${CMAKE_BINARY_DIR}/${file}.gz)
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  install(TARGETS reportsafe pairscore RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped program keeps the compiler's note in .comment and the ABI note, which nothing
  # reads; Debian's packages go without them.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program IN ITEMS reportsafe pairscore)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
  install(FILES ${CMAKE_BINARY_DIR}/1/pairscore.1.gz ${CMAKE_BINARY_DIR}/2/reportsafe.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian calls the licence of a package its copyright file.
  install(FILES README.md ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  install(FILES cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "Seed 7fae1eaa maintainers")
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count safe reports, and score two columns of numbers")
# Lines of the long description as Debian shows them, none longer than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "reportsafe reads input.txt in the working directory, one report of integer"
  "levels a line, and counts the reports that its rules judge safe: levels that"
  "rise or fall steadily, by at most 3 a step, with a single fault forgiven."
  "pairscore reads input.txt as two columns of integers and adds up each left"
  "number times how often it occurs on the right. Both programs say on standard"
  "error what is wrong with an input they cannot use, and spread their work over"
  "the cores. Free software under the MIT licence.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(EMSCRIPTEN)
  # CPack's own .zip lists the files in the order that the file system gives them, which differs
  # from one machine to another; cmake/web-zip.cmake makes the .zip of the files that CPack puts
  # together, in the order of their names.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/web-zip.cmake)
elseif(STATIC_CXX_RUNTIME)
  # A Debian package uses the system's shared libstdc++, as Debian's own packages do, so a build
  # that links the C++ runtime in makes the .tar.gz alone.
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the libraries that the programs need, from the Debian packages of
# their architecture; a cross build needs those of the target installed (for arm64,
# libc6:arm64, libgcc-s1:arm64 and libstdc++6:arm64), which name the dependencies as a user's
# system does, unlike the toolchain's own copies of the libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

configure_file(cmake/cpack-config.cmake.in cpack-config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-config.cmake)

include(CPack)
