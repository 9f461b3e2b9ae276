# Shared helpers for the project's targets.
include(${CMAKE_CURRENT_LIST_DIR}/Warnings.cmake)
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

# tm_use_test_main(<target>)
# Links the shared test main (GoogleTest plus the singleton resets after every
# test, tests/support/SingletonReset.h) and, for targets that use the engine or
# the game, the resets of their singletons. For test executables made by hand;
# tm_add_test_dir does it itself.
function(tm_use_test_main target)
  target_link_libraries(${target} PRIVATE tm_test_main GTest::gtest GTest::gmock Threads::Threads)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  if(NOT _libs)
    set(_libs "")
  endif()
  if(("engine" IN_LIST _libs OR "game" IN_LIST _libs OR "tm_test_support" IN_LIST _libs) AND TARGET tm_test_support)
    target_link_libraries(${target} PRIVATE tm_test_support)
  endif()
  if("game" IN_LIST _libs AND TARGET tm_game_test_support)
    target_link_libraries(${target} PRIVATE tm_game_test_support)
  endif()
endfunction()

# tm_add_whole_run(<target> LABEL <label> [ENVIRONMENT <env...>])
# One more ctest test, <target>.whole (labels <label> and whole): the whole
# executable in one process, so that a test that leans on what another left
# behind fails here even though each test passes in a process of its own.
function(tm_add_whole_run target)
  cmake_parse_arguments(W "" "LABEL" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${target}.whole COMMAND ${target})
  set_tests_properties(${target}.whole PROPERTIES LABELS "${W_LABEL};whole" TIMEOUT 900)
  if(W_ENVIRONMENT)
    set_tests_properties(${target}.whole PROPERTIES ENVIRONMENT "${W_ENVIRONMENT}")
  endif()
endfunction()

# tm_discover_tests(<target> LABEL <label> [ENVIRONMENT <env...>])
# ctest tests for every test case (names without printed parameter values,
# so they stay the same from run to run) plus the whole run.
function(tm_discover_tests target)
  cmake_parse_arguments(D "" "LABEL" "ENVIRONMENT" ${ARGN})
  if(D_ENVIRONMENT)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES NO_PRETTY_TYPES
      PROPERTIES LABELS ${D_LABEL} TIMEOUT 120 ENVIRONMENT "${D_ENVIRONMENT}")
    tm_add_whole_run(${target} LABEL ${D_LABEL} ENVIRONMENT "${D_ENVIRONMENT}")
  else()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES NO_PRETTY_TYPES
      PROPERTIES LABELS ${D_LABEL} TIMEOUT 120)
    tm_add_whole_run(${target} LABEL ${D_LABEL})
  endif()
endfunction()

# tm_add_test_dir(<name> LABEL <label> DIR <dir> LIBS <libs...>)
# One GoogleTest executable from every *_test.cpp directly in DIR. ctest runs
# each test case in its own process and the executable once whole; singletons
# are reset after every test either way.
function(tm_add_test_dir name)
  cmake_parse_arguments(T "" "LABEL;DIR" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES TM_KIND test)  # its warnings: cmake/Warnings.cmake
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  tm_use_test_main(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE TM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tm_discover_tests(${name} LABEL ${T_LABEL})
endfunction()
