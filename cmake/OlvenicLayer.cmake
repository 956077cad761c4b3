# olvenic_test_pch()
#
# The precompiled header every test target shares: GoogleTest and the
# standard headers the tests use most, compiled once for the whole build (one
# per test target costs about as much as a small target's own tests). Called
# once, before any test target is made.
set(OLVENIC_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <array> <cmath> <cstdint> <cstring> <expected> <filesystem>
  <functional> <map> <memory> <optional> <span> <string> <string_view>
  <utility> <vector>)
function(olvenic_test_pch)
  if(NOT OLVENIC_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/olvenic_test_pch.cpp "// The shared test header is compiled here.\n")
  add_library(olvenic_test_pch OBJECT ${CMAKE_BINARY_DIR}/olvenic_test_pch.cpp)
  target_link_libraries(olvenic_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(olvenic_test_pch PRIVATE ${OLVENIC_TEST_PCH_HEADERS})
  olvenic_test_code_options(olvenic_test_pch)
endfunction()

# The code under test is optimised as built for use; the tests' own code
# spends its time in assertions and is not optimised: at -O0 its units
# compile in a third less time than at -O1 (and in the sanitizer build,
# where optimising it costs most, in half), and the suite runs as fast.
function(olvenic_test_code_options target)
  target_compile_options(${target} PRIVATE -O0)
  # In the sanitizer build the tests' own code leaves out three of the
  # undefined-behaviour checks, the ones that guard every pointer use of the
  # test framework's assertions: null (a null dereference in a test crashes
  # it anyway), vptr and alignment. They cost a third of a test unit's
  # compile time (a fifth with clang); the code under test keeps every check.
  if(OLVENIC_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,vptr,alignment)
  endif()
  # Every test target is compiled with -pthread (some have it from their
  # libraries), as the shared precompiled header is: a header compiled with
  # other macros would not be used.
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

# olvenic_test_target(<target>)
#
# What every test executable shares: the precompiled header of
# olvenic_test_pch, and with OLVENIC_UNITY the test files compiled in batches
# of one unit each (a file that cannot share a unit sets
# SKIP_UNITY_BUILD_INCLUSION; CMake already keeps apart files with compile
# options or definitions of their own).
#
# A target whose tests mostly include the same heavy project headers (the
# application object, the engine session, a test harness) names them with
# PCH: it then gets a precompiled header of its own, the shared one's headers
# and these, instead of parsing them in every unit; UNITY_BATCH overrides
# OLVENIC_TEST_UNITY_BATCH for it (larger units pay where the shared headers
# dominate them).
function(olvenic_test_target target)
  cmake_parse_arguments(ARG "" "UNITY_BATCH" "PCH" ${ARGN})
  if(NOT ARG_UNITY_BATCH)
    set(ARG_UNITY_BATCH ${OLVENIC_TEST_UNITY_BATCH})
  endif()
  if(OLVENIC_PCH AND ARG_PCH)
    list(TRANSFORM ARG_PCH PREPEND "${PROJECT_SOURCE_DIR}/")
    target_precompile_headers(${target} PRIVATE ${OLVENIC_TEST_PCH_HEADERS} ${ARG_PCH})
  elseif(OLVENIC_PCH)
    target_precompile_headers(${target} REUSE_FROM olvenic_test_pch)
  endif()
  if(OLVENIC_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${ARG_UNITY_BATCH})
  endif()
  olvenic_test_code_options(${target})
endfunction()

# olvenic_register_gtests(<target> [COST <n>])
#
# Registers a GoogleTest executable with CTest as OLVENIC_TEST_SHARDS
# processes, each running its share of the tests; GoogleTest's output still
# names a failing test. Most tests take milliseconds while starting a test
# process costs far more: tens of milliseconds for a large binary, most of a
# second under the sanitizers (the runtime registers every global and scans
# the heap for leaks at exit). One process per test spent a minute of the
# plain suite on 2 cores in process starts; the shards take a quarter of it.
#
# COST (about the seconds of a shard in the checked build) starts the
# shards of a slow program early: a build folder without CTest's record of
# earlier runs (a fresh clone) runs the tests in the order they were
# added, and a shard of a minute or more that starts last holds the suite
# up with one core idle.
set(OLVENIC_TEST_SHARDS 4 CACHE STRING "Processes each test executable runs as")
function(olvenic_register_gtests target)
  cmake_parse_arguments(ARG "" "COST" "" ${ARGN})
  math(EXPR last "${OLVENIC_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${target}.shard${shard} COMMAND ${target})
    set_tests_properties(${target}.shard${shard} PROPERTIES TIMEOUT 1500
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${OLVENIC_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    if(ARG_COST)
      set_tests_properties(${target}.shard${shard} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# The standard headers nearly every unit of the larger libraries includes,
# precompiled once per library (see olvenic_layer's PCH).
set(OLVENIC_LIB_PCH_STD_HEADERS
  <algorithm> <any> <array> <atomic> <cmath> <cstdint> <cstring> <expected>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <span>
  <sstream> <string> <string_view> <tuple> <unordered_map> <utility> <variant>
  <vector>)

# olvenic_layer(<name> [DEPS <targets>...] [SEPARATE <files>...] [PCH <headers>...]
#               [TEST_UNITY_BATCH <n>] [TEST_PCH <headers>...])
#
# One static library per layer directory. Sources are every .cpp below the
# directory except those under tests/ and those of a subdirectory that is a
# library of its own (has its own CMakeLists.txt); TEST_UNITY_BATCH and
# TEST_PCH are olvenic_test_target's UNITY_BATCH and PCH for <name>_tests,
# which tests/*.cpp form: one
# GoogleTest executable <name>_tests registered with CTest. SEPARATE names
# source files compiled on their own, outside the batched units: files whose
# classes hold types of an unnamed namespace (GCC warns of such a class
# outside the main file of a unit), and files so dear to compile that a unit
# holding two of them, or one and its neighbours, would hold up the build.
# UNITY_BATCH overrides OLVENIC_LIB_UNITY_BATCH for a library whose units
# are dominated by the headers they share (fewer, larger units then pay).
# PCH names the project headers (besides the standard ones above) that
# nearly every unit of the library includes: with OLVENIC_PCH they are
# compiled once for the library instead of once per unit. Every file of the
# library then sees them, so they must be safe to include first.
function(olvenic_layer name)
  cmake_parse_arguments(ARG "" "UNITY_BATCH;TEST_UNITY_BATCH" "DEPS;SEPARATE;PCH;TEST_PCH" ${ARGN})
  if(NOT ARG_UNITY_BATCH)
    set(ARG_UNITY_BATCH ${OLVENIC_LIB_UNITY_BATCH})
  endif()
  if(ARG_SEPARATE)
    set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(nested_dirs "")
  foreach(cm ${nested})
    get_filename_component(d ${cm} DIRECTORY)
    list(APPEND nested_dirs ${d})
    list(FILTER srcs EXCLUDE REGEX "^${d}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    if(OLVENIC_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${ARG_UNITY_BATCH})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(OLVENIC_PCH AND ARG_PCH)
      list(TRANSFORM ARG_PCH PREPEND "${PROJECT_SOURCE_DIR}/")
      target_precompile_headers(${name} PRIVATE ${OLVENIC_LIB_PCH_STD_HEADERS} ${ARG_PCH})
    endif()
  else()
    # Header-only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY OLVENIC_LAYERS ${name})
  if(OLVENIC_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(d ${nested_dirs})
      list(FILTER tests EXCLUDE REGEX "^${d}/")
    endforeach()
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main GTest::gmock)
      olvenic_test_target(${name}_tests UNITY_BATCH "${ARG_TEST_UNITY_BATCH}" PCH ${ARG_TEST_PCH})
      target_compile_definitions(${name}_tests PRIVATE
        OLVENIC_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      olvenic_register_gtests(${name}_tests)
    endif()
  endif()
endfunction()
