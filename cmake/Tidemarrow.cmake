# Shared helpers for the project's targets.
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian ships cpp-httplib compiled; its flags (TLS, compression) must match
# the library, so everyone links this one imported target.
pkg_check_modules(TM_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)

# The command-line parser every program uses (cli/CommandLine.h over CLI11).
find_package(CLI11 CONFIG REQUIRED)
add_library(tm_cli INTERFACE)
target_include_directories(tm_cli INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(tm_cli INTERFACE CLI11::CLI11)

# tm_add_test_dir(<name> LABEL <label> DIR <dir> LIBS <libs...>)
# One GoogleTest executable from every *_test.cpp directly in DIR; each test case
# runs in its own process so singletons start clean.
function(tm_add_test_dir name)
  cmake_parse_arguments(T "" "LABEL;DIR" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE TM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 120)
endfunction()
