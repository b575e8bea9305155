# Read by ctest for one test program: lists the program's tests and adds one
# ctest test per suite (its tests run in one process, in order), or one per
# test for the suites named in FW_FRESH_ENGINE_SUITES, whose tests each need a
# fresh engine. The list is made again only when the program is newer than it.
#
# Set by the caller (a file the build writes, which ctest reads):
# FW_TEST_PROGRAM, FW_TEST_LIST_FILE, FW_TEST_WORKDIR, FW_TEST_TIMEOUT (seconds
# per test) and FW_FRESH_ENGINE_SUITES.

if(NOT EXISTS "${FW_TEST_PROGRAM}")
  add_test("${FW_TEST_PROGRAM}_NOT_BUILT" "${FW_TEST_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${FW_TEST_LIST_FILE}" OR "${FW_TEST_PROGRAM}" IS_NEWER_THAN "${FW_TEST_LIST_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${FW_TEST_LIST_FILE}")
  execute_process(COMMAND "${FW_TEST_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${FW_TEST_WORKDIR}"
                  TIMEOUT ${FW_TEST_TIMEOUT}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE listed ERROR_VARIABLE listingErrors)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${FW_TEST_PROGRAM} failed (${listed}):\n${listing}\n${listingErrors}")
  endif()

  # "Suite." lines, then "  Test" lines; parameterised ones carry a comment.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(count 0)
  macro(fw_flush_suite)
    list(FIND FW_FRESH_ENGINE_SUITES "${suite}" fresh)
    if(suite AND fresh EQUAL -1 AND count GREATER 0)
      math(EXPR limit "${FW_TEST_TIMEOUT} * ${count}")
      # The random undo walks run 1,000 actions a test and watch their own
      # processor time: their suites get five times the clock a test has.
      if(suite MATCHES "^UndoWalk")
        math(EXPR limit "${limit} * 5")
      endif()
      string(APPEND script "add_test([==[${suite}]==] [==[${FW_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${FW_TEST_WORKDIR}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${limit})\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      # The name is kept first: the flush's own MATCHES resets CMAKE_MATCH_1.
      set(next "${CMAKE_MATCH_1}")
      fw_flush_suite()
      set(suite "${next}")
      set(count 0)
    elseif(line MATCHES "^  (.+)$" AND suite)
      math(EXPR count "${count} + 1")
      list(FIND FW_FRESH_ENGINE_SUITES "${suite}" fresh)
      if(NOT fresh EQUAL -1)
        set(name "${suite}.${CMAKE_MATCH_1}")
        string(APPEND script "add_test([==[${name}]==] [==[${FW_TEST_PROGRAM}]==] [==[--gtest_filter=${name}]==])\n")
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${FW_TEST_WORKDIR}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${FW_TEST_TIMEOUT} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
      endif()
    endif()
  endforeach()
  fw_flush_suite()
  file(WRITE "${FW_TEST_LIST_FILE}" "${script}")
endif()

include("${FW_TEST_LIST_FILE}")
