hb_test(fatal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fatal_test.cpp LIBS halbern_game hb_dialog LABELS threads)

# The whole program with a worker that raises a fatal error, run by fatal_run_test.
add_executable(fatal_program ${CMAKE_CURRENT_LIST_DIR}/fatal_program.cpp)
hb_defaults(fatal_program)
target_link_libraries(fatal_program PRIVATE halbern_game)
hb_test(fatal_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fatal_run_test.cpp LIBS hb_dialog LABELS threads)
target_compile_definitions(fatal_run_test PRIVATE FATAL_PROGRAM="$<TARGET_FILE:fatal_program>")
add_dependencies(fatal_run_test fatal_program)
