# Read by ctest for one test program: lists the program's tests and adds one
# ctest test per suite (its tests run in one process, in order), or one per
# test for the suites named in FW_FRESH_ENGINE_SUITES, whose tests each need a
# fresh engine. The list is made again only when the program is newer than it.
#
# Set by the caller (a file the build writes, which ctest reads):
# FW_TEST_PROGRAM, FW_TEST_LIST_FILE, FW_TEST_WORKDIR, FW_TEST_TIMEOUT (seconds
# of processor time per test), FW_TEST_CLOCK_PER_PROCESSOR_SECOND (how many
# seconds on the clock a test may take for each of them: the test program's
# watchdog ends a test first, by its processor time or its clock, and names it;
# ctest's limit only catches a process that hangs outside a test) and
# FW_FRESH_ENGINE_SUITES.

if(NOT EXISTS "${FW_TEST_PROGRAM}")
  add_test("${FW_TEST_PROGRAM}_NOT_BUILT" "${FW_TEST_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${FW_TEST_LIST_FILE}" OR "${FW_TEST_PROGRAM}" IS_NEWER_THAN "${FW_TEST_LIST_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${FW_TEST_LIST_FILE}")
  math(EXPR clock "${FW_TEST_TIMEOUT} * ${FW_TEST_CLOCK_PER_PROCESSOR_SECOND}")
  execute_process(COMMAND "${FW_TEST_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${FW_TEST_WORKDIR}"
                  TIMEOUT ${clock}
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
      math(EXPR limit "${clock} * ${count}")
      # The random undo walks (of the world, shape, image and sound editors)
      # run 1,000 actions a test and watch their own processor time: their
      # suites get five times the clock a test has.
      if(suite MATCHES "^(Image|Shape|Sound)?UndoWalk")
        math(EXPR limit "${limit} * 5")
      endif()
      string(APPEND script "add_test([==[${suite}]==] [==[${FW_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${FW_TEST_WORKDIR}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${limit})\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      # The name is taken before the flush, whose own matching resets CMAKE_MATCH_1.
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
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${FW_TEST_WORKDIR}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${clock} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
      endif()
    endif()
  endforeach()
  fw_flush_suite()
  file(WRITE "${FW_TEST_LIST_FILE}" "${script}")
endif()

include("${FW_TEST_LIST_FILE}")
