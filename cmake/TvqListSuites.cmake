# Run by the build after a test executable links (cmake -P): writes the names of its GoogleTest suites,
# one a line, to SUITES_FILE. CTest then runs each suite in one process (see tvq_suite_tests), which
# saves starting a sanitized process for every single case.
#   -D TEST_EXECUTABLE=<path> -D SUITES_FILE=<path>
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 300)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}${listing}")
endif()

# Suites stand at the start of a line and end with a dot; typed and parameterised ones carry a comment
# ("Suite/0.  # TypeParam = int") and a prefix ("Prefix/Suite."), which the filter takes as they are.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
string(REPLACE ";" "\n" text "${suites}")
# Written only when the list changed, so a relink does not make CTest re-read an unchanged file.
set(old "")
if(EXISTS "${SUITES_FILE}")
  file(READ "${SUITES_FILE}" old)
endif()
if(NOT old STREQUAL "${text}\n")
  file(WRITE "${SUITES_FILE}" "${text}\n")
endif()
