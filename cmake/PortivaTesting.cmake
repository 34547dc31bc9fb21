# Unit tests link the component archives directly, so one component can be tested before the others build.

if(CMAKE_CROSSCOMPILING)
  # Debian's source package builds for any target.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# portiva_test(NAME SOURCES ... LIBS ...): one test program, run by ctest.
function(portiva_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} portiva_warnings GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "PORTIVA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
