# Unit tests: GoogleTest natively from the system, for mingw built from /usr/src/googletest.
# Natively every TEST becomes its own ctest entry; under Wine one entry per executable, because
# each Wine start costs far more than a test.
enable_testing()

if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET GTest::gtest_main)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Every unit test program, so that a build can ask for just those (the sanitizer build does).
add_custom_target(unit_tests)

# satlyx_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
function(satlyx_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  satlyx_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  add_dependencies(unit_tests ${T_NAME})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${T_NAME} PRIVATE -static)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "unit;${T_LABELS}" TIMEOUT 300)
  else()
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "unit;${T_LABELS}" TIMEOUT 120
                         DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
