# The sanitizer lane (BRELTO_SANITIZE): every target, ours and the tools,
# is built with ASan and UBSan so the instrumented libraries and binaries
# match. UBSan does not recover, so any report ends the process and fails
# its test. -O1 -g1 (after the build type's flags, so they win) compiles
# about a third faster than -O2 -g and keeps the line tables the reports
# need. The instrumentation makes GCC's maybe-uninitialized analysis report
# false positives (inside libstdc++'s <regex>), so that one warning is off
# here (brelto_target_defaults, after -Wall); the normal build keeps it.
if(BRELTO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
# Passed to every test (and inherited by the processes it starts). Two
# separate properties because a list cannot pass through test discovery.
set(BRELTO_SANITIZER_ASAN_OPTIONS
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1")
set(BRELTO_SANITIZER_UBSAN_OPTIONS "UBSAN_OPTIONS=set:halt_on_error=1:print_stacktrace=1")

# Shared settings for every target of ours: warnings and the language level.
function(brelto_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
  if(BRELTO_SANITIZE)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# Test code is compiled without optimisation (the code under test is the
# libraries', compiled as the build type says): GoogleTest's macros make
# large functions that cost far more to optimise than to run. Outside the
# sanitizer lane, whose reports want line numbers, it carries no debug
# information either: a failing check names its file and line itself. A
# Debug build is left alone.
function(brelto_test_target_defaults target)
  brelto_target_defaults(${target})
  if(BRELTO_SANITIZE)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  else()
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0;-g0>)
  endif()
endfunction()

# A GoogleTest binary registered with ctest. Its tests carry the label `e2e`
# (brelto_e2e_* binaries, which start the real executable) or `unit`, so a
# lane can pick one kind: `ctest -L unit`. Every test runs in a process of
# its own, so one binary per floor of the application is enough: each one
# links the whole of what it tests, and links are what test binaries cost.
function(brelto_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(name MATCHES "^brelto_e2e_")
    set(kind e2e)
  else()
    set(kind unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Every source a test binary takes, so tests/ can tell which *_test.cpp
  # file none of them builds.
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY BRELTO_TEST_SOURCES ${source})
  endforeach()
  brelto_test_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(BRELTO_SANITIZE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${kind}
                         ENVIRONMENT "${BRELTO_SANITIZER_ASAN_OPTIONS}"
                         ENVIRONMENT_MODIFICATION "${BRELTO_SANITIZER_UBSAN_OPTIONS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS ${kind})
  endif()
endfunction()

# brelto_tests_in(<binary> [DIRS <folders>] [EXTRA <files>] LIBS <libs>)
#
# Puts every *_test.cpp file of the given folders (relative to the calling
# CMakeLists.txt; the folder itself when none is given, all of its subfolders
# too with RECURSE), plus EXTRA sources, into the test binary <binary>, which
# links LIBS. Several suites may fill one binary; tests/CMakeLists.txt builds
# each binary once every suite has been read.
function(brelto_tests_in name)
  cmake_parse_arguments(ARG "RECURSE" "" "DIRS;EXTRA;LIBS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    if(ARG_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    endif()
    if(NOT found)
      message(FATAL_ERROR "${name}: no *_test.cpp in ${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    endif()
    list(APPEND sources ${found})
  endforeach()
  foreach(extra IN LISTS ARG_EXTRA)
    get_filename_component(extra ${extra} ABSOLUTE)
    list(APPEND sources ${extra})
  endforeach()
  get_property(binaries GLOBAL PROPERTY BRELTO_TEST_BINARIES)
  if(NOT name IN_LIST binaries)
    set_property(GLOBAL APPEND PROPERTY BRELTO_TEST_BINARIES ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY BRELTO_TEST_BINARY_SOURCES_${name} ${sources})
  set_property(GLOBAL APPEND PROPERTY BRELTO_TEST_BINARY_LIBS_${name} ${ARG_LIBS})
endfunction()

# Builds every binary that brelto_tests_in filled.
function(brelto_build_test_binaries)
  get_property(binaries GLOBAL PROPERTY BRELTO_TEST_BINARIES)
  foreach(name IN LISTS binaries)
    get_property(sources GLOBAL PROPERTY BRELTO_TEST_BINARY_SOURCES_${name})
    get_property(libs GLOBAL PROPERTY BRELTO_TEST_BINARY_LIBS_${name})
    list(REMOVE_DUPLICATES sources)
    list(REMOVE_DUPLICATES libs)
    brelto_test_binary(${name} SOURCES ${sources} LIBS ${libs})
  endforeach()
endfunction()
