# Read by CTest after the app tests are discovered: the tests that start SDL
# run with LeakSanitizer suppressions for what it keeps until exit (lsan.supp).
foreach(test IN LISTS app_tests_TESTS gallery_tests_TESTS)
  if(test MATCHES "^(WindowEndToEnd|WindowWithoutDisplay|Gallery)")
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=set:suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
  endif()
endforeach()
