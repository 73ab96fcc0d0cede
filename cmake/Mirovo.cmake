# Helpers shared by every folder's CMakeLists.txt.
#
# mirovo_library(<name> [EXCLUDE file...] [DEPS target...] [SOURCES extra...])
#   A static library of every .cpp of the calling folder except the *_test.cpp files
#   and the files named by EXCLUDE. Includes are written from the repository root
#   ("platform/foundation/value.h").
#
# mirovo_tests(<executable> [DEPS target...] [EXCLUDE file...])
#   Adds the folder's *_test.cpp files to a test executable (made on first use, with
#   GoogleTest's main) and registers the executable once with CTest.

function(mirovo_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

function(mirovo_tests exe)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT tests)
    return()
  endif()
  if(NOT TARGET ${exe})
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
    add_test(NAME ${exe} COMMAND ${exe})
    # Tests run headless: the app opens no window, whatever desktop the developer runs them on.
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "MIROVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};DISPLAY=;WAYLAND_DISPLAY=")
  endif()
  target_sources(${exe} PRIVATE ${tests})
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep} OR NOT dep MATCHES "^(platform|framework|app|mirovo)_")
      target_link_libraries(${exe} PRIVATE ${dep})
    endif()
  endforeach()
endfunction()
