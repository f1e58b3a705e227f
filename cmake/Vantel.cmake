# Shared build conventions: one target per folder, warnings as errors for our
# code, headers published relative to the repository root
# (#include "platform/fs/dos_path.hpp").

# VANTEL_ONLY limits the tree to some folders (a ;-list of paths relative to
# the repository root, e.g. "platform/fs;tests/platform/fs"): a folder is taken
# when it lies on the way to one of them or inside one. Empty takes everything.
set(VANTEL_ONLY "" CACHE STRING "Build only these folders (and their parents)")

function(vantel_folder_selected dir result)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(selected FALSE)
  if(NOT VANTEL_ONLY OR rel STREQUAL "")
    set(selected TRUE)
  endif()
  foreach(only ${VANTEL_ONLY})
    string(FIND "${only}/" "${rel}/" on_the_way)
    string(FIND "${rel}/" "${only}/" inside)
    if(on_the_way EQUAL 0 OR inside EQUAL 0)
      set(selected TRUE)
    endif()
  endforeach()
  set(${result} ${selected} PARENT_SCOPE)
endfunction()

# add_subdirectory for each listed folder that exists yet (and is selected).
macro(vantel_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      vantel_folder_selected(${CMAKE_CURRENT_SOURCE_DIR}/${dir} _vantel_selected)
      if(_vantel_selected)
        add_subdirectory(${dir})
      endif()
    endif()
  endforeach()
endmacro()

function(vantel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wimplicit-fallthrough -Werror)
endfunction()

function(vantel_sanitize target)
  if(VANTEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${VANTEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${VANTEL_SANITIZE})
  endif()
endfunction()

# vantel_library(NAME [STATIC|SHARED] SOURCES ... HEADERS ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(vantel_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED" "" "SOURCES;HEADERS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_sources(${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${ARG_HEADERS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  vantel_warnings(${name})
  vantel_sanitize(${name})
  if(ARG_SHARED)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endfunction()

# vantel_program(NAME SOURCES ... [LIBS ...])
function(vantel_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  vantel_warnings(${name})
  vantel_sanitize(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# vantel_test(NAME SOURCES ... [LIBS ...] [LABELS label] [ENVIRONMENT ...] [RESOURCE_LOCK ...] [RUN_SERIAL])
# LABELS: one label; gtest_discover_tests takes the properties as flat
# name-value pairs, so a second label would be read as a property name and
# cost the test the properties after it (RUN_SERIAL among them).
# RUN_SERIAL: tests whose peers (a JACK server's cycles, an X server) miss
# their deadlines when the whole suite loads the machine run alone.
# One GoogleTest program; each TEST becomes a CTest case.
function(vantel_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "SOURCES;LIBS;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vantel_warnings(${name})
  vantel_sanitize(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  # A virtual card a test starts keeps its settings under the build tree, not
  # in the user's own $XDG_STATE_HOME/awe32/card.state.
  set(properties ENVIRONMENT "XDG_STATE_HOME=${PROJECT_BINARY_DIR}/tests/state/${name}")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(ARG_ENVIRONMENT)
    # The test runs (and is listed) through `cmake -E env NAME=VALUE...`: the
    # listing already loads the program's libraries, whose load-time set-up
    # may read the environment, and gtest_discover_tests would hand a test
    # property only the first of several variables.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
