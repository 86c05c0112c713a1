# Makes the web's .zip, CPACK_PACKAGE_FILE_NAME.zip, of the files that CPack put together in
# CPACK_TEMPORARY_DIRECTORY, under a folder of the package's name: listed in the order of their
# names, each with the time of SOURCE_DATE_EPOCH, written as UTC whatever the machine's time
# zone, so that one commit gives the same bytes on every machine. Run by CPack's External
# generator (see packaging.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "the web's .zip takes the time of SOURCE_DATE_EPOCH, which is not set")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT files)
set(zip ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${files}
                WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
