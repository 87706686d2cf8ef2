# tq_discover_suites(<executable> LABEL <label> [TIMEOUT <seconds per case>]
#                    [ENVIRONMENT <NAME=value…>] [FIXTURES <ctest fixtures>]
#                    [ALONE <suites…>] [EVERY_CASE])
#
# Registers an executable's GoogleTest cases with CTest, found when ctest
# runs (as gtest_discover_tests' PRE_TEST mode does): one CTest test per
# suite (named after the suite, running `<suite>.*` in one process), and one
# per case for the suites named under ALONE, whose cases must each start
# from a fresh process (process-wide state they set and do not undo, a
# process they must be alone in); EVERY_CASE does so for every suite. A
# sanitizer build's process costs about
# half a second of processor time to start and a widget test's a second:
# one process per suite spares that for every case but one.
#
# A suite's time limit is its cases' limits added up, at most 900 s.

set(TQ_SUITE_TESTS_IMPL ${CMAKE_CURRENT_LIST_DIR}/TqSuiteTestsAdd.cmake)

# What every test process of the sanitizer build runs under: clang's
# LeakSanitizer sometimes crashes in its own tracer at a loaded process's
# exit, and such a run, and only such, is run once more. The flows, which
# GoogleTest's own discovery registers, put it before their rig.
set(TQ_TEST_RUNNER "")
if(TQ_CLANG_SANITIZERS)
  set(TQ_TEST_RUNNER ${PROJECT_SOURCE_DIR}/scripts/lsan-tracer-retry)
endif()

function(tq_discover_suites target)
  cmake_parse_arguments(ARG "EVERY_CASE" "LABEL;TIMEOUT" "ENVIRONMENT;FIXTURES;ALONE" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(include_file "${base}_include.cmake")
  set(tests_file "${base}_tests.cmake")
  # Lists travel as ';'-free text into the generated script.
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  string(REPLACE ";" "|" fixtures "${ARG_FIXTURES}")
  string(REPLACE ";" "|" alone "${ARG_ALONE}")
  set(emulator "$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
if(NOT EXISTS \"\${executable}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
  return()
endif()
if(NOT EXISTS [==[${tests_file}]==] OR
   NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${executable}\" OR
   NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  set(TQ_EXECUTABLE \"\${executable}\")
  set(TQ_EMULATOR [==[${emulator}]==])
  set(TQ_RUNNER [==[${TQ_TEST_RUNNER}]==])
  set(TQ_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(TQ_LABEL [==[${ARG_LABEL}]==])
  set(TQ_TIMEOUT [==[${ARG_TIMEOUT}]==])
  set(TQ_ENVIRONMENT [==[${environment}]==])
  set(TQ_FIXTURES [==[${fixtures}]==])
  set(TQ_ALONE [==[${alone}]==])
  set(TQ_EVERY_CASE [==[${ARG_EVERY_CASE}]==])
  set(TQ_TESTS_FILE [==[${tests_file}]==])
  include([==[${TQ_SUITE_TESTS_IMPL}]==])
endif()
include([==[${tests_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
