# Shared compile settings and the helpers every module uses.

add_library(lurk_options INTERFACE)
target_include_directories(lurk_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(lurk_options INTERFACE -Wall -Wextra -Wpedantic -ffp-contract=off)
if(LURK_WERROR)
  target_compile_options(lurk_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 at -O2/-O3 reports -Wrestrict inside libstdc++'s own string code (GCC bug 105329),
  # and sometimes -Wstringop-overflow / -Warray-bounds there too: not faults of ours.
  target_compile_options(lurk_options INTERFACE -Wno-restrict -Wno-error=stringop-overflow
                                                -Wno-error=array-bounds)
endif()
target_compile_definitions(lurk_options INTERFACE
  LURK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LURK_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
if(LURK_SANITIZE)
  # float-cast-overflow is not part of GCC's "undefined" set: named so that an out-of-range
  # float to int conversion is reported too.
  target_compile_options(lurk_options INTERFACE -fsanitize=address,undefined,float-cast-overflow
                                                -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(lurk_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  target_compile_definitions(lurk_options INTERFACE LURK_SANITIZE=1)
endif()
if(LURK_FUZZ)
  # Every module is instrumented for coverage and checked by the sanitizers; only the fuzz
  # targets link libFuzzer's main.
  target_compile_options(lurk_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(lurk_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  target_compile_definitions(lurk_options INTERFACE LURK_SANITIZE=1)
endif()

# lurk_module(NAME SOURCES ... DEPS ...)
# A module is a static library lurk_<NAME> whose headers are included by path from the
# repository root ("engine/math/vector3.h").
function(lurk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lurk_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(lurk_${name} PUBLIC lurk_options ${ARG_DEPS})
endfunction()

# lurk_test(NAME SOURCES ... DEPS ... [ENVIRONMENT ...])
# One GoogleTest executable per module; each test case becomes its own CTest entry.
function(lurk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE lurk_options ${ARG_DEPS} GTest::gtest GTest::gmock
                        GTest::gtest_main)
  set(labels ${name} ${ARG_LABELS})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

# lurk_bench(NAME SOURCES ... DEPS ...)
function(lurk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE lurk_options ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, except
# those named after EXCLUDE.
function(lurk_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
