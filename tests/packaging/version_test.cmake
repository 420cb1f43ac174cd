# The version text from a git checkout names its commit; from a folder that
# is not the top of a checkout (an unpacked tarball, even one inside another
# checkout) it is the version alone.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DSCRATCH=... -DGIT_EXECUTABLE=... -P version_test.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/tarball)
execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "." "\\." version ${VERSION})

foreach(row "${SOURCE_DIR}|stuntrun ${version} \\(commit ${commit}(, modified)?\\)"
            "${SCRATCH}/tarball|stuntrun ${version}")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 dir)
  list(GET row 1 want)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -DVERSION=${VERSION}
    -DOUT=${SCRATCH}/version.h -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
    -P ${SOURCE_DIR}/cmake/version.cmake COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${SCRATCH}/version.h header)
  if(NOT header MATCHES "#define STUNTRUN_VERSION_TEXT \"${want}\"\n")
    message(FATAL_ERROR "from ${dir}: want \"${want}\", got:\n${header}")
  endif()
endforeach()
