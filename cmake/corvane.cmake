# Shared build settings and helpers for every area.

set(CORVANE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Relative relocations packed into a bitmap (glibc 2.36): the loader reads kilobytes instead of
# the 0.7 MB table a 29,000-pointer executable otherwise carries, on every process start.
add_link_options(LINKER:-z,pack-relative-relocs)

if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzzers' coverage goes into every object, so that one build with both options serves the
# sanitizer suites and the fuzz targets: only the fuzz targets link libFuzzer's main
# (fuzz/CMakeLists.txt), the rest take the coverage hooks' defaults from the sanitizer runtime.
if(CORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-16)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# corvane_add_library(NAME area SOURCES ... DEPS ...)
# One static library per area, named corvane_<area>, with src/ as the include root.
function(corvane_add_library area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(corvane_${area} STATIC ${ARG_SOURCES})
  target_include_directories(corvane_${area} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(corvane_${area} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(corvane_${area} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# corvane_add_test(NAME [INVOKE] [TIMEOUT s] SOURCES ... DEPS ... LABELS ...)
# One GoogleTest binary with the shared helpers of tests/support; each test case becomes a CTest
# test labelled "native". INVOKE: the tests run corvane-invoke, so it is built first. TIMEOUT:
# each case's limit in seconds where the test command's default is too short for it.
function(corvane_add_test name)
  cmake_parse_arguments(ARG "INVOKE" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvane_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_INVOKE)
    add_dependencies(${name} corvane-invoke)
  endif()
  if(ARG_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "native;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "native;${ARG_LABELS}")
  endif()
endfunction()

include(GoogleTest)

# clang 16 implements what libstdc++ 12's <expected> needs but still reports an older
# concepts level, which hides std::expected; raise the reported level for clang builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined> $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
endif()

# corvane_add_benchmark(NAME name SOURCES ... DEPS ...)
# A Google Benchmark binary in build/bin named bench_<name>.
function(corvane_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(bench_${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# corvane_add_module(name SOURCES ... DEPS ...)
# A part of an area in a shared module of its own, corvane-<name>.so beside the executables,
# opened with dlopen on first use (src/image_io/module_loader.hpp). Only its entry points are
# exported; it links no area library, only the libraries it exists to keep out of start-up and
# the small dependency-free ones it shares with them (corvane_platform_fs_read), whose symbols
# stay inside it. Every symbol must resolve when it links: a module that does not would only
# fail when dlopen'ed, and its whole part with it.
function(corvane_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(corvane_${name}_module MODULE ${ARG_SOURCES})
  set_target_properties(corvane_${name}_module PROPERTIES
    OUTPUT_NAME corvane-${name}
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(corvane_${name}_module PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(corvane_${name}_module PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(corvane_${name}_module PRIVATE ${ARG_DEPS})
  target_link_options(corvane_${name}_module PRIVATE LINKER:--exclude-libs,ALL)
  # The sanitizers' runtimes are the executable's, unresolved in a module until it loads.
  if(NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ)
    target_link_options(corvane_${name}_module PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
