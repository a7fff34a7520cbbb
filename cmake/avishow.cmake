# Project-wide build settings and helpers.

add_compile_options(-Wall -Wextra)

set(AVISHOW_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, 'address' (AddressSanitizer and UndefinedBehaviorSanitizer) or 'thread'")
set_property(CACHE AVISHOW_SANITIZE PROPERTY STRINGS "" address thread)
if(AVISHOW_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(AVISHOW_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT AVISHOW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "AVISHOW_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The platform API that the application includes, and nothing else.
set(AVISHOW_API_INCLUDE ${PROJECT_SOURCE_DIR}/platform/include)

# avishow_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL])
# One GoogleTest executable; each of its tests becomes a ctest test, run
# alone when SERIAL (one that measures time as a user sees it). Nothing when
# the build leaves the tests out.
function(avishow_test)
  if(NOT AVISHOW_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${AVISHOW_API_INCLUDE})
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${T_LABELS}" RUN_SERIAL ${T_SERIAL})
endfunction()

# avishow_platform_library(<name> <sources...>): a platform module or driver.
# It sees the API headers and, through the repository root, the other
# modules' internal headers ("platform/win32/clock.h").
function(avishow_platform_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${AVISHOW_API_INCLUDE} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()
