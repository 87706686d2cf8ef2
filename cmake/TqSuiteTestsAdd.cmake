# Run by ctest through the include file of tq_discover_suites (see
# TqSuiteTests.cmake) when the executable is newer than its list of tests:
# lists the executable's cases and writes the CTest tests of its suites into
# TQ_TESTS_FILE.

string(REPLACE "|" ";" alone "${TQ_ALONE}")
string(REPLACE "|" ";" fixtures "${TQ_FIXTURES}")
string(REPLACE "|" ";" environment "${TQ_ENVIRONMENT}")
set(command ${TQ_EMULATOR} "${TQ_EXECUTABLE}")

execute_process(
  COMMAND ${command} --gtest_list_tests
  WORKING_DIRECTORY "${TQ_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TQ_EXECUTABLE} failed (${result}):\n"
                      "${listing}\n${errors}")
endif()

# Suites in the order of the listing; each suite's cases in
# cases_<index>. Typed and value-parameterised names carry a comment
# ("# GetParam() = …") after two spaces.
set(suites)
set(index -1)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    math(EXPR index "${index} + 1")
    list(APPEND suites "${CMAKE_MATCH_1}")
    set(cases_${index})
  elseif(line MATCHES "^  ([^ ]+)" AND index GREATER_EQUAL 0)
    list(APPEND cases_${index} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(content "")
macro(tq_emit name filter timeout)
  string(APPEND content "add_test([==[${name}]==]")
  foreach(word IN LISTS TQ_RUNNER command)
    string(APPEND content " [==[${word}]==]")
  endforeach()
  string(APPEND content " [==[--gtest_filter=${filter}]==])\n")
  string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES"
                        " LABELS [==[${TQ_LABEL}]==] TIMEOUT ${timeout}"
                        " WORKING_DIRECTORY [==[${TQ_WORKING_DIR}]==]")
  if(environment)
    string(APPEND content " ENVIRONMENT [==[${environment}]==]")
  endif()
  if(fixtures)
    string(APPEND content " FIXTURES_REQUIRED [==[${fixtures}]==]")
  endif()
  string(APPEND content ")\n")
endmacro()

set(position 0)
foreach(suite IN LISTS suites)
  set(cases ${cases_${position}})
  math(EXPR position "${position} + 1")
  list(LENGTH cases count)
  if(count EQUAL 0)
    continue()
  endif()
  list(FIND alone "${suite}" alone_at)
  if(TQ_EVERY_CASE OR alone_at GREATER -1)
    foreach(case IN LISTS cases)
      tq_emit("${suite}.${case}" "${suite}.${case}" ${TQ_TIMEOUT})
    endforeach()
  else()
    math(EXPR timeout "${TQ_TIMEOUT} * ${count}")
    if(timeout GREATER 900)
      set(timeout 900)
    endif()
    tq_emit("${suite}" "${suite}.*" ${timeout})
  endif()
endforeach()

file(WRITE "${TQ_TESTS_FILE}" "${content}")
