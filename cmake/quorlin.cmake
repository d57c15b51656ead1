# Helpers that keep each module's CMakeLists short.

set(QUORLIN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)
if(QUORLIN_WERROR)
  list(APPEND QUORLIN_WARNINGS -Werror)
endif()

# quorlin_library(name SOURCES a.cpp ... DEPS lib ...)
# A static library whose public headers are included as "module/header.h"
# relative to src/.
function(quorlin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QUORLIN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# quorlin_executable(name SOURCES ... DEPS ...): lands in build/bin.
function(quorlin_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QUORLIN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# quorlin_test(name SOURCES ... DEPS ... [LOCK resource] [LABELS ...])
# One GoogleTest executable; each case becomes a CTest test.
# LOCK serialises tests that share a fixed resource (the display socket).
function(quorlin_test name)
  cmake_parse_arguments(ARG "" "LOCK;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QUORLIN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # gtest_discover_tests flattens these into one list, so no value may hold
  # a ";": a two-entry ENVIRONMENT would swallow the properties after it
  # (RESOURCE_LOCK among them). Hence one variable each way.
  set(props TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QUORLIN_BUILD=${CMAKE_BINARY_DIR}"
      ENVIRONMENT_MODIFICATION "QUORLIN_SOURCE=set:${PROJECT_SOURCE_DIR}")
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
