# velmor_add_library(<name> [DEPS <targets>...])
# A static library from every source of the calling folder and its sub-folders; the folder is its
# include root (a sub-folder's header is included as "<sub-folder>/<name>.h").
function(velmor_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Time limits of the tests, in seconds: only a hang may reach them, never a busy or slow machine
# (tests wait for events, each wait ending after five minutes at most; a sanitizer build with Qt
# takes seconds just to list its tests on a loaded machine).
set(VELMOR_TEST_TIMEOUT 1500)
set(VELMOR_DISCOVERY_TIMEOUT 300)

# velmor_add_tests(<library> [PROGRAM <name>] [RECURSE])
# A GoogleTest program from every source of the calling folder (with RECURSE, of its sub-folders
# too, for a library whose tests mirror its sub-folders), named <library>_tests unless a
# library's tests need a second program.
function(velmor_add_tests library)
  cmake_parse_arguments(ARG "RECURSE" "PROGRAM" "" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  set(program ${library}_tests)
  if(ARG_PROGRAM)
    set(program ${ARG_PROGRAM})
  endif()
  add_executable(${program} ${sources})
  target_link_libraries(${program} PRIVATE ${library} GTest::gtest GTest::gtest_main)
  target_include_directories(${program} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
  target_compile_definitions(${program} PRIVATE
    VELMOR_TESTDATA_DIR="${VELMOR_SHARED_DIR}/testdata"
    VELMOR_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${program}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VELMOR_DISCOVERY_TIMEOUT}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${VELMOR_TEST_TIMEOUT})
endfunction()
