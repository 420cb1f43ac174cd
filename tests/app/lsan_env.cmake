# Read by CTest after the app tests are discovered: the tests that start SDL
# run with LeakSanitizer suppressions for what it keeps until exit (lsan.supp).
# Every gallery test opens a window; of the app tests, the window, window-saves, early-display
# and gamepad ones do.
set(sdl_tests ${gallery_tests_TESTS})
foreach(test IN LISTS app_tests_TESTS)
  if(test MATCHES "^(WindowEndToEnd|WindowWithoutDisplay|WindowSaves|WindowEarlyDisplay|Gamepad)\\.")
    list(APPEND sdl_tests "${test}")
  endif()
endforeach()
foreach(test IN LISTS sdl_tests)
  set_tests_properties("${test}" PROPERTIES ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=set:suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endforeach()
