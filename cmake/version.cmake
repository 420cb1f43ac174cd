# Writes the header with the text `stuntrun --version` prints: the project
# version, and the commit when SOURCE_DIR is the top of a git checkout (a
# tarball has no commit, and one unpacked inside some other checkout must not
# take that one's). Run at every build; the header is rewritten only when the
# text changes, so an unchanged tree rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUT=... [-DGIT_EXECUTABLE=...] -P version.cmake
set(text "stuntrun ${VERSION}")
if(GIT_EXECUTABLE)
  # Read-only: never take the index lock another git command may hold.
  set(ENV{GIT_OPTIONAL_LOCKS} 0)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
      OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
      --untracked-files=no OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT failed AND commit)
      if(changes)
        string(APPEND text " (commit ${commit}, modified)")
      else()
        string(APPEND text " (commit ${commit})")
      endif()
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${OUT} CONTENT "#pragma once
// Generated at build time; see cmake/version.cmake.
#define STUNTRUN_VERSION_TEXT \"${text}\"
" @ONLY)
