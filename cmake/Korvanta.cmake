# Helpers that turn the folder layout into targets, so that adding a source
# file never needs an edit here.

set(KORVANTA_LIBS "")

# korvanta_library(NAME FOLDER EXCLUDED_SUBFOLDERS): every .cpp under FOLDER
# (except the excluded subfolders) makes the static library NAME, which links
# every library made before it.
function(korvanta_library name folder excluded)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(sub IN LISTS excluded)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(KORVANTA_LIBS)
    list(GET KORVANTA_LIBS -1 previous)
    target_link_libraries(${name} PUBLIC ${previous})
  endif()
  set(KORVANTA_LIBS ${KORVANTA_LIBS} ${name} PARENT_SCOPE)
endfunction()

macro(korvanta_top_library out)
  list(GET KORVANTA_LIBS -1 ${out})
endmacro()

# Every tools/**/name.cpp is a program "name"; a source named in PascalCase
# (tools/content/TexgenEffects.cpp) is a part of one, added to it by its owner.
function(korvanta_tools)
  korvanta_top_library(top)
  file(GLOB_RECURSE tools CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*.cpp)
  foreach(src IN LISTS tools)
    get_filename_component(stem ${src} NAME_WE)
    if(stem MATCHES "^[A-Z]")
      continue()
    endif()
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${top} PkgConfig::VORBISENC)
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
  endforeach()
endfunction()

# tests/SUB/*.cpp make one GoogleTest program tests_SUB; every test is its own ctest entry.
# tests/program/ holds whole-program tests run by a script; tests/subproject/ is
# an outer project that ./test.sh builds on its own.
function(korvanta_tests)
  korvanta_top_library(top)
  file(GLOB subdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
  foreach(dir IN LISTS subdirs)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(sub ${dir} NAME)
    if(sub STREQUAL "fixtures" OR sub STREQUAL "program" OR sub STREQUAL "subproject")
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    add_executable(tests_${sub} ${sources})
    target_link_libraries(tests_${sub} PRIVATE ${top} GTest::gtest_main GTest::gmock)
    target_compile_definitions(tests_${sub} PRIVATE
      KORVANTA_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
      KORVANTA_TOOLS_DIR="${PROJECT_BINARY_DIR}/tools")
    set_target_properties(tests_${sub} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    gtest_discover_tests(tests_${sub}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/tests
      PROPERTIES LABELS "unit;${sub}"
      DISCOVERY_TIMEOUT 60)
  endforeach()
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/program/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/program ${PROJECT_BINARY_DIR}/tests/program)
  endif()
endfunction()

# fuzz/NAME.cpp is the libFuzzer target fuzz_NAME, run by ctest for a bounded time.
function(korvanta_fuzz_targets)
  korvanta_top_library(top)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    add_executable(fuzz_${stem} ${src})
    target_link_libraries(fuzz_${stem} PRIVATE ${top})
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    set(corpus ${PROJECT_BINARY_DIR}/fuzz/corpus_${stem})
    set(seeds ${PROJECT_SOURCE_DIR}/fuzz/seeds/${stem})
    file(MAKE_DIRECTORY ${corpus})
    set(args ${corpus})
    if(IS_DIRECTORY ${seeds})
      list(APPEND args ${seeds})
    endif()
    add_test(NAME fuzz_${stem}
      COMMAND fuzz_${stem} -max_total_time=${KORVANTA_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10 ${args})
    set_tests_properties(fuzz_${stem} PROPERTIES LABELS fuzz)
  endforeach()
endfunction()

# bench/SUB/*.cpp make bench_SUB, linked with Google Benchmark's own main.
function(korvanta_benches)
  korvanta_top_library(top)
  file(GLOB subdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*)
  foreach(dir IN LISTS subdirs)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(sub ${dir} NAME)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    add_executable(bench_${sub} ${sources})
    target_link_libraries(bench_${sub} PRIVATE ${top} benchmark::benchmark_main)
    set_target_properties(bench_${sub} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  endforeach()
endfunction()
