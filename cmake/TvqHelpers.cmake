# Shared build rules: one static library per top-level folder, warnings on,
# and one GoogleTest executable per library.

set(TVQ_WARNINGS -Wall -Wextra -Wno-unused-parameter)

add_library(tvq_options INTERFACE)
target_compile_options(tvq_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:${TVQ_WARNINGS}>)
target_include_directories(tvq_options INTERFACE ${TVQ_ROOT})
if(TVQ_SANITIZE)
  target_compile_options(tvq_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(tvq_options INTERFACE -fsanitize=address,undefined)
endif()
# Fuzzing builds instrument every library too, so that coverage guides the fuzzer through the
# decoders and not only through the entry points.
if(TVQ_FUZZ)
  # The sanitizers keep some simd loops scalar; clang would warn of each. Undefined behaviour
  # halts the run, so that a finding leaves its input behind.
  target_compile_options(tvq_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-sanitize-recover=all -fno-omit-frame-pointer
                                               -Wno-pass-failed)
  target_link_options(tvq_options INTERFACE -fsanitize=address,undefined)
endif()

# tvq_library(<folder> SOURCES ... [DEPS ...])  ->  target tvq_<folder>
function(tvq_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tvq_${folder} STATIC ${ARG_SOURCES})
  target_link_libraries(tvq_${folder} PUBLIC tvq_options ${ARG_DEPS})
endfunction()

# tvq_test(<folder> SOURCES ... [DEPS ...])  ->  executable tvq_<folder>_tests run by CTest
function(tvq_test folder)
  if(NOT TVQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DATA_DIR" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_DATA_DIR)
    set(ARG_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  set(target tvq_${folder}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE tvq_${folder} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE TVQ_TEST_DATA_DIR="${ARG_DATA_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT
                       "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;TVQ_DISPLAY=headless")
endfunction()

# tvq_fuzzer(<name> SOURCES ... DEPS ... CORPUS <dir>)
# With TVQ_FUZZ (clang) it is a libFuzzer binary; otherwise a small driver replays
# the seed corpus once as a CTest regression test.
function(tvq_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  if(TVQ_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${target} ${ARG_SOURCES} ${TVQ_ROOT}/fuzz/ReplayMain.cpp)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  if(TVQ_TESTS AND NOT TVQ_FUZZ)
    add_test(NAME fuzz_replay_${name} COMMAND ${target} ${ARG_CORPUS})
  endif()
endfunction()

# tvq_resources(<target> <script.rc>... [INCLUDE <folder>...]): compiles the resource scripts
# with rescomp into one resource table linked into the target. The depfile makes the build run
# rescomp again whenever a script, a header it includes or a file it names changes.
function(tvq_resources target)
  cmake_parse_arguments(ARG "" "" "INCLUDE" ${ARGN})
  set(scripts)
  foreach(rc ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(rc ${rc} ABSOLUTE)
    list(APPEND scripts ${rc})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(includes)
  foreach(dir ${ARG_INCLUDE})
    list(APPEND includes -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${out}
                     COMMAND tvq_rescomp -o ${out} -d ${out}.d ${includes} ${scripts}
                     DEPENDS tvq_rescomp ${scripts}
                     DEPFILE ${out}.d
                     COMMENT "Compiling the resources of ${target}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
