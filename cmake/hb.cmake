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

# Where the tests' runs of the data kit keep the clips they encoded (DATAKIT_CACHE).
set(HB_DATAKIT_CACHE ${PROJECT_BINARY_DIR}/datakit_cache)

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

# A GoogleTest executable registered with CTest. LABELS "threads" puts it in the TSan run. CASES
# registers each TEST/TEST_F of the sources as its own CTest entry "<name>.<Suite>.<Case>", run by
# its filter with its own state folder, so that ctest runs the cases of a long binary in parallel
# (its cases must not share files). The registered names are left in <name>_TESTS for
# set_tests_properties.
function(hb_test name)
  cmake_parse_arguments(T "CASES" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  hb_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy DATAKIT_CACHE=${HB_DATAKIT_CACHE})
  if(name MATCHES "_gl_test$")
    # Under ASan on a loaded machine the leak check's thread stop crashed at the exit of GL cases
    # that had passed: their memory errors are still checked, their leaks are not.
    list(APPEND env ASAN_OPTIONS=detect_leaks=0)
  endif()
  set(tests "")
  if(T_CASES)
    set(id "[A-Za-z0-9_]+")
    set(sp "[ \t\r\n]*")
    foreach(src ${T_SOURCES})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})  # a new case re-registers
      file(READ ${src} text)
      if(text MATCHES "(^|\n)(TEST_P|TYPED_TEST|INSTANTIATE_)")
        message(FATAL_ERROR "hb_test(${name} CASES): ${src} has parameterised cases; register it whole")
      endif()
      string(REGEX MATCHALL "(^|\n)TEST(_F)?\\(${sp}${id}${sp},${sp}${id}" found "${text}")
      foreach(m ${found})
        string(REGEX REPLACE "^\n?TEST(_F)?\\(${sp}(${id})${sp},${sp}(${id})$" "\\2.\\3" case "${m}")
        add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case})
        set_tests_properties(${name}.${case} PROPERTIES
          ENVIRONMENT "HB_STATE_DIR=${CMAKE_CURRENT_BINARY_DIR}/state_${name}/${case};${env}")
        list(APPEND tests ${name}.${case})
      endforeach()
    endforeach()
    if(NOT tests)
      message(FATAL_ERROR "hb_test(${name} CASES): no TEST or TEST_F found in ${T_SOURCES}")
    endif()
    string(REPLACE ";" "|" listed "${tests}")
    string(REPLACE "${name}." "" listed "${listed}")
    add_test(NAME ${name}.every_case_registered
      COMMAND ${CMAKE_COMMAND} -DBIN=$<TARGET_FILE:${name}> -DCASES=${listed} -P ${PROJECT_SOURCE_DIR}/cmake/hb_cases_check.cmake)
    if(T_LABELS)
      set_tests_properties(${name}.every_case_registered PROPERTIES LABELS "${T_LABELS}")
    endif()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "HB_STATE_DIR=${CMAKE_CURRENT_BINARY_DIR}/state_${name};${env}")
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()
  set(${name}_TESTS ${tests} PARENT_SCOPE)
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
