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

# A GoogleTest binary registered with ctest, one per subsystem. Its tests
# carry the label `e2e` (brelto_e2e_* binaries, which start the real
# executable) or `unit`, so a lane can pick one kind: `ctest -L unit`.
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
  brelto_target_defaults(${name})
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

# A test binary of every *_test.cpp file in the given folders (relative to
# the calling CMakeLists.txt; the folder itself when none is given), plus
# EXTRA sources.
function(brelto_test_folder name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXTRA;LIBS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    if(NOT found)
      message(FATAL_ERROR "${name}: no *_test.cpp in ${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    endif()
    list(APPEND sources ${found})
  endforeach()
  brelto_test_binary(${name} SOURCES ${sources} ${ARG_EXTRA} LIBS ${ARG_LIBS})
endfunction()
