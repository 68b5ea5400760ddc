# Read by ctest: one test per test suite of a test program, each run in its
# own process with --gtest_filter. A sanitized process costs about a second
# to start and to leak-check at exit, so one per test case would spend more
# on that than on the tests. The list is taken again only when the program
# is newer than it.
#
# Set by the including file: _cmake (ctest has no CMAKE_COMMAND), _program,
# _list, _environment (the variables every test process gets, the listing
# included).
if(NOT EXISTS "${_list}" OR "${_program}" IS_NEWER_THAN "${_list}")
  execute_process(COMMAND "${_cmake}" -E env ${_environment} "${_program}" --gtest_list_tests
    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    message(WARNING "${_program} --gtest_list_tests failed: ${_rc}")
    get_filename_component(_name "${_program}" NAME)
    # Its tests cannot run, so the run must not pass.
    add_test("${_name}_could_not_list_its_tests" "${_cmake}" -E false)
    return()
  endif()
  # Suites start at the first column and end with a dot (a typed suite has
  # a "# TypeParam" comment after it); their test cases are indented. Only
  # names and counts are wanted, so characters CMake lists treat specially
  # are dropped first.
  string(REGEX REPLACE "[][;\\]" "" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_text "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^  [^ ]")
      math(EXPR _count "${_count} + 1")
    elseif(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      if(NOT _suite STREQUAL "")
        string(APPEND _text "${_suite} ${_count}\n")
      endif()
      set(_suite "${CMAKE_MATCH_1}")
      set(_count 0)
    endif()
  endforeach()
  if(NOT _suite STREQUAL "")
    string(APPEND _text "${_suite} ${_count}\n")
  endif()
  file(WRITE "${_list}" "${_text}")
endif()

file(STRINGS "${_list}" _entries)
foreach(_entry IN LISTS _entries)
  string(REPLACE " " ";" _entry "${_entry}")
  list(GET _entry 0 _suite)
  list(GET _entry 1 _count)
  # Two minutes a test case, as when each had a process of its own.
  math(EXPR _timeout "120 * ${_count}")
  add_test("${_suite}" "${_program}" "--gtest_filter=${_suite}.*")
  # A filter that matches nothing runs nothing and would pass.
  set_tests_properties("${_suite}" PROPERTIES
    TIMEOUT ${_timeout} ENVIRONMENT "${_environment}"
    FAIL_REGULAR_EXPRESSION "Running 0 tests from")
endforeach()
