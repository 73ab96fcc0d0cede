# Helpers shared by every folder's CMakeLists.txt.
#
# mirovo_library(<name> [TEST_CODE] [EXCLUDE file...] [ALONE file...] [DEPS target...] [SOURCES extra...])
#   A static library of every .cpp of the calling folder except the *_test.cpp files
#   and the files named by EXCLUDE. The files named by ALONE are compiled one by one. TEST_CODE: the
#   library holds test helpers, compiled as the test executables are. Includes are written from the repository root
#   ("platform/foundation/value.h").
#
# mirovo_tests(<executable> [COST seconds] [DEPS target...] [EXCLUDE file...])
#   Adds the folder's *_test.cpp files to a test executable (made on first use, with
#   the tests' main of tests/support) and registers the executable once with CTest (COST: see mirovo_test_executable).
#
# Both compile their files in batches (unity builds, MIROVO_UNITY): one translation unit per batch,
# which includes its files by their path from the repository root. The batch files are thus the same
# in every checkout, so the compiler cache serves a clone in another folder. Files of one folder share
# a unit, so their file-local names must differ.

option(MIROVO_UNITY "Compile each folder's sources in batches, one translation unit per batch" ON)
set(MIROVO_UNITY_BATCH_LIBRARY 40 CACHE STRING "Library sources per translation unit in unity builds")
set(MIROVO_UNITY_BATCH_TESTS 64 CACHE STRING "Test sources per translation unit in unity builds")

# Links of the test executables are few but large: at most this many at once.
set(MIROVO_LINK_JOBS 4 CACHE STRING "Links run at the same time")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS mirovo_link=${MIROVO_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK mirovo_link)

# mirovo_unity_batches(<out-var> <name> <batch-size> source...)
#   Groups the .cpp sources into batch files under the binary folder; other sources pass as they are.
function(mirovo_unity_batches out name size)
  set(cpp ${ARGN})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  set(rest ${ARGN})
  list(FILTER rest EXCLUDE REGEX "\\.cpp$")
  list(LENGTH cpp count)
  if(NOT MIROVO_UNITY OR size LESS 2 OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  list(SORT cpp)
  set(batches)
  math(EXPR last "(${count} - 1) / ${size}")
  foreach(index RANGE ${last})
    math(EXPR first "${index} * ${size}")
    list(SUBLIST cpp ${first} ${size} batch)
    list(LENGTH batch taken)
    if(taken EQUAL 1)
      list(APPEND batches ${batch})
      continue()
    endif()
    set(content "")
    foreach(src IN LISTS batch)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
    list(APPEND batches ${file})
  endforeach()
  set(${out} ${batches} ${rest} PARENT_SCOPE)
endfunction()

function(mirovo_library name)
  cmake_parse_arguments(ARG "TEST_CODE" "" "EXCLUDE;ALONE;DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  set(alone)
  foreach(file IN LISTS ARG_ALONE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    list(APPEND alone ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  # As many batches as the batch size needs, filled evenly: 50 sources at 48 a batch make two units
  # of 25, not one of 48 and one of 2.
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  list(LENGTH cpp count)
  set(size ${MIROVO_UNITY_BATCH_LIBRARY})
  if(size GREATER 1 AND count GREATER size)
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
  endif()
  mirovo_unity_batches(sources ${name} ${size} ${sources})
  add_library(${name} STATIC ${sources} ${alone})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(ARG_TEST_CODE)
    mirovo_test_compile_settings(${name})
    mirovo_use_test_headers(${name})
    return()
  endif()
  mirovo_library_headers()
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  target_precompile_headers(${name} REUSE_FROM mirovo_library_headers)
endfunction()

# mirovo_header_library(<name>)
#   The object library, of one empty source, that compiles a precompiled header for others to reuse.
function(mirovo_header_library name)
  set(source ${PROJECT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(${name} OBJECT ${source})
endfunction()

# mirovo_library_headers()
#   The precompiled header the libraries share: the standard headers they use most. A third of a
#   library unit's compile time went to reading them. Like the test header it is made once, by an
#   object library, and every library unit defines _REENTRANT as the threaded ones do.
function(mirovo_library_headers)
  if(TARGET mirovo_library_headers)
    return()
  endif()
  mirovo_header_library(mirovo_library_headers)
  target_link_libraries(mirovo_library_headers PRIVATE Threads::Threads)
  target_compile_definitions(mirovo_library_headers PRIVATE _REENTRANT)
  target_precompile_headers(mirovo_library_headers PRIVATE
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <unordered_map>
    <variant> <vector>)
endfunction()

# Test code compiles without optimisation: a quarter less compile time than -O1 and half of -O2; the
# code under test keeps the build's level.
set(MIROVO_TEST_OPTIMIZATION $<$<CONFIG:Check>:-O0>)

# Test code compiles with clang where it is installed: without optimisation it takes 55% of GCC's time
# on the same units, GCC's precompiled header included. The libraries keep the project's compiler. The
# sanitizer build keeps one compiler for all: the two compilers' sanitizer runtimes do not mix.
option(MIROVO_TEST_CLANG "Compile the test code with clang where it is installed" ON)
set(MIROVO_TEST_CXX "")
if(MIROVO_TEST_CLANG AND NOT MIROVO_SANITIZE AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  find_program(MIROVO_CLANGXX NAMES clang++-14 clang++)
  if(MIROVO_CLANGXX)
    set(MIROVO_TEST_CXX ${MIROVO_CLANGXX})
  endif()
endif()

# mirovo_test_code(<target>)
#   The test code's optimisation level and compiler.
function(mirovo_test_code target)
  target_compile_options(${target} PRIVATE ${MIROVO_TEST_OPTIMIZATION})
  if(MIROVO_TEST_CXX)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      ${PROJECT_SOURCE_DIR}/cmake/test-compiler ${CCACHE_PROGRAM} ${MIROVO_TEST_CXX} --)
  endif()
endfunction()

# The test executables and their shared header agree on every macro the header sees, or the compiler
# refuses the header: the flags of cairo, GLib and SDL define _REENTRANT for the executables that link
# them, so every test unit defines it.
function(mirovo_test_compile_settings target)
  mirovo_test_code(${target})
  target_compile_definitions(${target} PRIVATE _REENTRANT)
endfunction()

# The headers every test unit sees first: GoogleTest, GoogleMock and the standard headers the tests use
# most.
set(MIROVO_TEST_HEADERS
  <gmock/gmock.h> <gtest/gtest.h>
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <unordered_map> <variant>
  <vector>)

set(MIROVO_TEST_HEADER_FILE ${PROJECT_BINARY_DIR}/mirovo_test_headers.h)

# mirovo_test_headers()
#   With GCC, the precompiled header every test executable shares, made once by an object library
#   compiled with the test executables' options. With clang the same headers are one plain header that
#   each unit includes first: clang reads them fast enough that its precompiled header saves only a
#   twentieth, and it would tie the compiler cache to the folder it was made in.
function(mirovo_test_headers)
  get_property(made GLOBAL PROPERTY MIROVO_TEST_HEADERS_MADE)
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY MIROVO_TEST_HEADERS_MADE TRUE)
  if(MIROVO_TEST_CXX)
    list(TRANSFORM MIROVO_TEST_HEADERS PREPEND "#include " OUTPUT_VARIABLE lines)
    list(JOIN lines "\n" content)
    file(CONFIGURE OUTPUT ${MIROVO_TEST_HEADER_FILE} CONTENT "${content}\n")
    return()
  endif()
  mirovo_header_library(mirovo_test_headers)
  target_link_libraries(mirovo_test_headers PRIVATE GTest::gmock GTest::gtest Threads::Threads)
  mirovo_test_compile_settings(mirovo_test_headers)
  target_precompile_headers(mirovo_test_headers PRIVATE ${MIROVO_TEST_HEADERS})
endfunction()

# mirovo_use_test_headers(<target>)
#   Test code reads the test headers first, precompiled where the compiler allows.
function(mirovo_use_test_headers target)
  mirovo_test_headers()
  if(MIROVO_TEST_CXX)
    target_compile_options(${target} PRIVATE -include ${MIROVO_TEST_HEADER_FILE})
  else()
    target_precompile_headers(${target} REUSE_FROM mirovo_test_headers)
  endif()
endfunction()

# mirovo_test_environment(<out-var>)
#   The environment every test runs in.
function(mirovo_test_environment out)
  # Tests run headless: the app opens no window, whatever desktop the developer runs them on.
  # The offscreen windows of the tests keep their pixels in memory: SDL's GL renderer for them would load
  # and unload the GL driver with each window, and the driver's memory is lost at each unload.
  set(environment "MIROVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};DISPLAY=;WAYLAND_DISPLAY=;SDL_FRAMEBUFFER_ACCELERATION=0")
  # The sanitizer build leaves out leaks of memory that libraries keep for the life of the process.
  if(MIROVO_SANITIZE)
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-suppressions.txt:print_suppressions=0")
    # The leak check at exit scans the dynamic TLS blocks it recorded from __tls_get_addr; with the
    # windowed program's threads still running then, a record can point at a block no longer mapped, and
    # the check itself crashes ("Tracer caught signal 11"). Without the recording those blocks are not
    # scanned as roots: the check can only report more, never hide a leak.
    list(APPEND environment "ASAN_OPTIONS=intercept_tls_get_addr=0")
  endif()
  set(${out} "${environment}" PARENT_SCOPE)
endfunction()

# mirovo_test_main()
#   The main every test executable links (tests/support/test_main.cpp), made on first use.
function(mirovo_test_main)
  if(TARGET mirovo_test_main)
    return()
  endif()
  add_library(mirovo_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(mirovo_test_main PUBLIC platform_dispatch GTest::gtest)
  mirovo_test_compile_settings(mirovo_test_main)
  mirovo_use_test_headers(mirovo_test_main)
endfunction()

# mirovo_test_executable(<exe> [COST <seconds>])
#   A test executable and its test: the test code's compiler and optimisation, the shared test headers, the
#   headless environment and the time limit. mirovo_tests makes one on first use; an executable whose
#   tests need a process of their own is made with it directly and given its sources. COST is about how
#   long its tests run: where CTest has no times of its own yet (a fresh clone), it starts the longest
#   first, so that they do not all finish last on a machine with few cores.
function(mirovo_test_executable exe)
  cmake_parse_arguments(ARG "" "COST" "" ${ARGN})
  add_executable(${exe})
  mirovo_test_main()
  target_link_libraries(${exe} PRIVATE GTest::gmock mirovo_test_main Threads::Threads)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  mirovo_test_compile_settings(${exe})
  mirovo_use_test_headers(${exe})
  add_test(NAME ${exe} COMMAND ${exe})
  mirovo_test_environment(test_environment)
  # A test executable that hangs fails after half an hour instead of holding the run.
  set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT 1800)
  if(ARG_COST)
    set_tests_properties(${exe} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

function(mirovo_tests exe)
  cmake_parse_arguments(ARG "" "COST" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT tests)
    return()
  endif()
  if(NOT TARGET ${exe})
    mirovo_test_executable(${exe} COST ${ARG_COST})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${exe}_${folder}" batch_name)
  mirovo_unity_batches(tests ${batch_name} ${MIROVO_UNITY_BATCH_TESTS} ${tests})
  target_sources(${exe} PRIVATE ${tests})
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep} OR NOT dep MATCHES "^(platform|framework|app|mirovo)_")
      target_link_libraries(${exe} PRIVATE ${dep})
    endif()
  endforeach()
endfunction()
