# Shared build settings and helpers for every target of the toolkit.

add_library(telvinor_warnings INTERFACE)
target_compile_options(telvinor_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TELVINOR_WERROR}>:-Werror>
  # GCC 12 reports -Wrestrict on "literal" + std::string&& inside libstdc++ (GCC bug 105329).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

if(TELVINOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer targets: one for every input the toolkit reads from another program or a person, in
# a fuzz/ folder beside the code it feeds. Built with clang in a folder of their own (the `fuzz`
# preset, build-fuzz/) and run by scripts/fuzz.sh, which finds them through fuzz/targets.txt.
option(TELVINOR_FUZZ "Build the libFuzzer targets (needs clang; use with TELVINOR_SANITIZE)" OFF)
if(TELVINOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TELVINOR_FUZZ needs clang (libFuzzer)")
  endif()
  # Everything is instrumented for coverage; each fuzzer program brings libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
  add_custom_target(telvinor_fuzzers)
endif()

# telvinor_add_fuzzer(NAME SOURCES ... [LIBS ...] [DICT FILE] [CORPUS FOLDER])
# Called from an area's fuzz/CMakeLists.txt: the program NAME_fuzzer in <build>/fuzz, its starting
# corpus in corpus/NAME of that fuzz folder (or FOLDER, relative to it, where the area's tests
# already hold good inputs), its dictionary (where the format has words) DICT there. Does nothing
# when TELVINOR_FUZZ is off, so the fuzz folders cost other builds nothing.
function(telvinor_add_fuzzer name)
  if(NOT TELVINOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "DICT;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_fuzzer ${F_SOURCES})
  target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS} telvinor_fuzzing telvinor_warnings)
  set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(telvinor_fuzzers ${name}_fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(F_CORPUS)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  endif()
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name}: no starting corpus in ${corpus}")
  endif()
  set(dict "-")
  if(F_DICT)
    set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${F_DICT})
  endif()
  # One line a target, tab-separated: name, corpus folder, dictionary ("-" for none).
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${name}\t${corpus}\t${dict}\n")
endfunction()

# telvinor_add_subdirectories(): add every immediate subfolder that has a CMakeLists.txt,
# so a new tool, outside program or benchmark needs no edit of a shared list.
function(telvinor_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# telvinor_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest program per unit; its cases are registered with CTest one by one.
function(telvinor_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock telvinor_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Every test sees where the sources and the build are. (An ENVIRONMENT property with two
  # variables loses the second inside gtest_discover_tests, so the program is started
  # through env instead; the same launcher runs the discovery.)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;TELVINOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};TELVINOR_BINARY_DIR=${CMAKE_BINARY_DIR}")
  set(first "")
  if(T_LABELS)
    list(GET T_LABELS 0 first)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${first}")
  # Discovery passes one label through; several are set on the discovered tests (listed in
  # ${name}_TESTS) by a file CTest reads after discovery's own.
  list(LENGTH T_LABELS count)
  if(count GREATER 1)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${file}" "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
endfunction()
