# Build flags shared by every target, and the sanitizer switch of the presets.
include_guard(GLOBAL)

set(HB_SANITIZE "" CACHE STRING "Sanitizers: empty, address (ASan+UBSan) or thread (TSan)")
set(HB_FUZZ OFF CACHE BOOL "Build the libFuzzer targets (needs clang)")

if(HB_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(HB_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT HB_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HB_SANITIZE must be empty, address or thread")
endif()

# Fuzz builds instrument every library for coverage; only the fuzzer targets link the fuzzer main.
if(HB_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(HB_CCACHE ccache)
if(HB_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${HB_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HB_CCACHE})
endif()

# Warnings and include roots of every project target.
function(hb_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A GoogleTest executable registered with CTest. LABELS "threads" puts it in the TSan run.
function(hb_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  hb_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "HB_STATE_DIR=${CMAKE_CURRENT_BINARY_DIR}/state_${name};SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
    TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

macro(hb_add_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
    endif()
  endforeach()
endmacro()

# Shared folders (the game's core, the data kit, benchmarks, fuzzers) take their sources from
# topic files "<topic>.cmake" beside the folder's CMakeLists.txt, each owned by one module.
macro(hb_include_topics)
  foreach(topic ${ARGN})
    include(${CMAKE_CURRENT_LIST_DIR}/${topic}.cmake OPTIONAL)
  endforeach()
endmacro()
