# Shared helpers for the project's targets.

set(VYRA_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-qual
    -Woverloaded-virtual -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VYRA_WARNINGS -Wshadow=local)
else()
  list(APPEND VYRA_WARNINGS -Wshadow-uncaptured-local)
endif()

function(vyra_warnings target)
  target_compile_options(${target} PRIVATE ${VYRA_WARNINGS})
  if(VYRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY
                                               QT_NO_URL_CAST_FROM_STRING)
endfunction()

# vyra_library(NAME SOURCES ... LIBS ...): a static library with the
# project's warnings; its folder's parent (src/) is the include root.
function(vyra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  vyra_warnings(${name})
endfunction()

# vyra_test(NAME SOURCES ... LIBS ... [GUI] [SLOW]): a QtTest executable run
# by CTest, on the offscreen platform. Labels pick a quick run: "unit" for
# widget-free suites, "gui" for suites with windows (GUI, or linking a widgets
# library or the program), "slow" for suites that take more than a few
# seconds: `ctest -L unit`, `ctest -LE slow`.
#
# SERVER: the suite needs the throwaway PostgreSQL server. CTest starts it
# once for all such suites (the vyra_server fixture, tests/CMakeLists.txt);
# the suite finds its URL in the file named by VYRA_TEST_SERVER_FILE and links
# vyra_test_support (support/testserver.h). Label "server": `ctest -LE server`
# leaves them out.
function(vyra_test name)
  cmake_parse_arguments(ARG "GUI;SLOW;SERVER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  if(ARG_SERVER)
    target_link_libraries(${name} PRIVATE vyra_test_support)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VYRA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VYRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VYRA_BUILD_DIR="${PROJECT_BINARY_DIR}")
  vyra_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(labels unit)
  if(ARG_GUI OR "${ARG_LIBS}" MATCHES "widgets|vyra_app")
    set(labels gui)
  endif()
  if(ARG_SLOW)
    list(APPEND labels slow)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QT_LOGGING_RULES=qt.qpa.*=false")
  if(ARG_SERVER)
    list(APPEND labels server)
    list(APPEND env "VYRA_TEST_SERVER_FILE=${PROJECT_BINARY_DIR}/pgtest/url")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED vyra_server)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS "${labels}")
endfunction()
