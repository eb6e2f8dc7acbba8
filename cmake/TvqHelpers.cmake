# Shared build rules: one static library per top-level folder, warnings on,
# and one GoogleTest executable per library.

set(TVQ_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# GCC 12 at -O2 reports bounds and overlaps it invents inside std::string's own copies once they
# are inlined (GCC bugs 105651, 105329): those warnings are left to clang and the sanitizers, which
# check the real accesses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TVQ_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()

add_library(tvq_options INTERFACE)
target_compile_options(tvq_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:${TVQ_WARNINGS}>)
target_include_directories(tvq_options INTERFACE ${TVQ_ROOT})
# GCC takes a precompiled header only where the options that define macros match: -pthread and
# OpenMP everywhere, as the image library and everything above it had them anyway.
target_compile_options(tvq_options INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:-pthread>)
target_link_libraries(tvq_options INTERFACE Threads::Threads OpenMP::OpenMP_CXX)
if(TVQ_SANITIZE)
  target_compile_options(tvq_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(tvq_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The sanitizers keep some simd loops scalar; clang would warn of each.
    target_compile_options(tvq_options INTERFACE -Wno-pass-failed)
  endif()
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

# Libraries compile in unity batches: most of a source's time is the headers it shares with its
# neighbours. A source with options of its own is compiled alone.
option(TVQ_UNITY_BUILD "Compile the libraries' sources in batches" ON)
set(TVQ_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one unity batch")

# Test sources compile in unity batches too: an application test parses the program's headers for
# nine tenths of its time. Names a test keeps to itself live in a namespace named after its file.
option(TVQ_TEST_UNITY_BUILD "Compile the tests' sources in batches" ON)
set(TVQ_TEST_UNITY_BATCH_SIZE 6 CACHE STRING "Test sources in one unity batch")

# tvq_tests_alone(<source>...): test sources that keep a helper's name another test of their
# folder also uses (or meet the X headers' names), compiled outside the batches.
function(tvq_tests_alone)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Options for the tests' own sources (the sanitized test build passes -O0: the tests are checked,
# not timed, and their code costs more to optimise than to run).
set(TVQ_TEST_CODE_OPTIONS "" CACHE STRING "Extra compile options of the tests' own sources")

# The standard library's headers are four fifths of what a library's source parses: they are
# precompiled once, by tvq_library_pch, for every library made after tvq_library_pch_donor(). The
# donor is made where the processor build's options hold, so that the header fits the libraries that
# use it; the few libraries made before (the plug-ins and modules outside the processor builds)
# compile without it.
option(TVQ_LIBRARY_PCH "Precompile the standard headers once for every library" ON)

function(tvq_library_pch_donor)
  if(TVQ_LIBRARY_PCH AND NOT TARGET tvq_library_pch)
    file(WRITE ${PROJECT_BINARY_DIR}/tvq_library_pch.cpp "// The donor of the libraries' precompiled header.\n")
    add_library(tvq_library_pch STATIC ${PROJECT_BINARY_DIR}/tvq_library_pch.cpp)
    target_link_libraries(tvq_library_pch PRIVATE tvq_options)
    target_precompile_headers(tvq_library_pch PRIVATE <algorithm> <array> <atomic> <chrono> <cmath> <cstdint>
                              <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <mutex> <optional>
                              <string> <string_view> <thread> <unordered_map> <utility> <vector>)
  endif()
endfunction()

# tvq_library(<folder> SOURCES ... [DEPS ...])  ->  target tvq_<folder>
function(tvq_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tvq_${folder} STATIC ${ARG_SOURCES})
  target_link_libraries(tvq_${folder} PUBLIC tvq_options ${ARG_DEPS})
  if(TVQ_UNITY_BUILD)
    set_target_properties(tvq_${folder} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVQ_UNITY_BATCH_SIZE})
  endif()
  if(TARGET tvq_library_pch)
    target_precompile_headers(tvq_${folder} REUSE_FROM tvq_library_pch)
  endif()
endfunction()

# tvq_test_code(<target>): what every GoogleTest executable shares: GoogleTest's headers
# precompiled (they are most of a test source's parsing) and the test code options. The header is
# precompiled once, by tvq_test_pch, for every test executable: each one compiling its own cost a
# quarter of a minute and 130 MB apiece. GCC takes a precompiled header only where the options that
# define macros match, so every test executable compiles with -pthread and OpenMP, as most do anyway.
function(tvq_test_code target)
  # The folders that keep the compiler's default target in a processor build have a donor of their
  # own (TVQ_TEST_PCH_DONOR): GCC ignores a header precompiled with other processor options.
  set(donor tvq_test_pch)
  if(TVQ_TEST_PCH_DONOR)
    set(donor ${TVQ_TEST_PCH_DONOR})
  endif()
  if(NOT TARGET ${donor})
    file(WRITE ${PROJECT_BINARY_DIR}/${donor}.cpp "// The donor of the tests' precompiled header.\n")
    add_executable(${donor} ${PROJECT_BINARY_DIR}/${donor}.cpp)
    target_link_libraries(${donor} PRIVATE tvq_options GTest::gtest GTest::gtest_main GTest::gmock
                                           Threads::Threads OpenMP::OpenMP_CXX)
    target_precompile_headers(${donor} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cstdint>
                              <cstring> <functional> <map> <memory> <string> <vector>)
    target_compile_options(${donor} PRIVATE -pthread ${TVQ_TEST_CODE_OPTIONS})
  endif()
  get_property(moduleFolderWritten GLOBAL PROPERTY TVQ_TEST_MODULE_FOLDER_WRITTEN)
  if(NOT moduleFolderWritten)
    set_property(GLOBAL PROPERTY TVQ_TEST_MODULE_FOLDER_WRITTEN ON)
    # The tests lie outside the programs' folder: they take the build's modules from there.
    file(WRITE ${PROJECT_BINARY_DIR}/tvq_test_module_folder.cpp
         "extern \"C\" const char TvqModuleFolder[] = \"${TVQ_OUTPUT_DIR}\";\n")
    set_source_files_properties(${PROJECT_BINARY_DIR}/tvq_test_module_folder.cpp PROPERTIES
                                SKIP_PRECOMPILE_HEADERS ON)
  endif()
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/tvq_test_module_folder.cpp)
  target_link_libraries(${target} PRIVATE Threads::Threads OpenMP::OpenMP_CXX)
  target_compile_options(${target} PRIVATE -pthread)
  target_precompile_headers(${target} REUSE_FROM ${donor})
  if(TVQ_TEST_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVQ_TEST_UNITY_BATCH_SIZE})
    # GCC takes every source of a batch but the first for a header, and a fixture of an anonymous
    # namespace in a header for a fault.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(TVQ_TEST_CODE_OPTIONS)
    target_compile_options(${target} PRIVATE ${TVQ_TEST_CODE_OPTIONS})
  endif()
endfunction()

# tvq_test(<folder> SOURCES ... [DEPS ...])  ->  executable tvq_<folder>_tests run by CTest
function(tvq_test folder)
  if(NOT TVQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "RUN_SERIAL" "DATA_DIR" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_DATA_DIR)
    set(ARG_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  set(target tvq_${folder}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE tvq_${folder} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE TVQ_TEST_DATA_DIR="${ARG_DATA_DIR}")
  tvq_test_code(${target})
  set(serial)
  if(ARG_RUN_SERIAL)
    set(serial RUN_SERIAL)
  endif()
  tvq_suite_tests(${target} ${serial} ENVIRONMENT
                  "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;TVQ_DISPLAY=headless")
endfunction()

# tvq_suite_tests(<target> [RUN_SERIAL] [ENVIRONMENT <list>]): one CTest test per GoogleTest suite
# of <target>, named <target>.<suite>; RUN_SERIAL runs them while no other test runs. Each suite
# runs in one process: starting a sanitized executable costs more than most of its cases. The
# suites are listed when the executable links, like gtest_discover_tests does for single cases.
function(tvq_suite_tests target)
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "ENVIRONMENT" ${ARGN})
  set(serial FALSE)
  if(ARG_RUN_SERIAL)
    set(serial TRUE)
  endif()
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
                             -D SUITES_FILE=${suites_file} -P ${TVQ_ROOT}/cmake/TvqListSuites.cmake
                     BYPRODUCTS ${suites_file}
                     VERBATIM)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS \"${suites_file}\")
  file(STRINGS \"${suites_file}\" suites)
  foreach(suite IN LISTS suites)
    add_test(\"${target}.\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${target}.\${suite}\" PROPERTIES ENVIRONMENT \"${ARG_ENVIRONMENT}\" RUN_SERIAL ${serial})
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tvq_fuzzer(<name> SOURCES ... DEPS ... CORPUS <dir>)
# With TVQ_FUZZ (clang) it is a libFuzzer binary; otherwise a small driver replays
# the seed corpus once as a CTest regression test.
function(tvq_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(TVQ_FUZZ)
    set(target fuzz_${name})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    return()
  endif()
  # Without a fuzzing toolchain every entry point goes into one replay program under a name of its
  # own, so that the test build links one sanitized executable instead of one per entry point.
  if(NOT TARGET tvq_fuzz_replay)
    add_executable(tvq_fuzz_replay ${TVQ_ROOT}/fuzz/ReplayMain.cpp ${CMAKE_CURRENT_BINARY_DIR}/FuzzEntries.cpp)
    target_link_libraries(tvq_fuzz_replay PRIVATE tvq_options)
    set_target_properties(tvq_fuzz_replay PROPERTIES UNITY_BUILD OFF)
  endif()
  target_sources(tvq_fuzz_replay PRIVATE ${ARG_SOURCES})
  set_source_files_properties(${ARG_SOURCES} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=TvqFuzz_${name})
  target_link_libraries(tvq_fuzz_replay PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY TVQ_FUZZ_ENTRIES ${name})
  if(TVQ_TESTS)
    add_test(NAME fuzz_replay_${name} COMMAND tvq_fuzz_replay ${name} ${ARG_CORPUS})
  endif()
endfunction()

# tvq_fuzz_entries(): after the last tvq_fuzzer, writes the replay program's table of entry points
# (rewritten only when it changes, so a configure alone rebuilds nothing).
function(tvq_fuzz_entries)
  if(TVQ_FUZZ)
    return()
  endif()
  get_property(names GLOBAL PROPERTY TVQ_FUZZ_ENTRIES)
  set(declarations "")
  set(rows "")
  foreach(name ${names})
    string(APPEND declarations "extern \"C\" int TvqFuzz_${name}(const uint8_t* data, size_t size);\n")
    string(APPEND rows "    {\"${name}\", TvqFuzz_${name}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/FuzzEntries.cpp CONTENT
"// Written by the build: the entry points the replay program knows by name.
#include \"fuzz/FuzzEntries.h\"

${declarations}
const FuzzEntry kFuzzEntries[] = {
${rows}};
const size_t kFuzzEntryCount = sizeof kFuzzEntries / sizeof kFuzzEntries[0];
" @ONLY)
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
