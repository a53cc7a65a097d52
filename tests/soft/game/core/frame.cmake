hb_test(core_task_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/task_list_test.cpp LIBS halbern_game)
hb_test(core_thread_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_table_test.cpp LIBS halbern_game LABELS threads)
hb_test(core_sema_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sema_test.cpp LIBS halbern_game LABELS threads)
hb_test(core_frame_timing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_timing_test.cpp LIBS halbern_game LABELS threads)
hb_test(core_ini_log_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_log_test.cpp LIBS halbern_game util)
hb_test(core_gamemain_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamemain_test.cpp LIBS halbern_game)
hb_test(core_program_test CASES SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp LIBS halbern_game datakit_model datakit_settings datakit_anime LABELS threads)
target_compile_definitions(core_program_test PRIVATE HALBERN_BIN="$<TARGET_FILE:halbern>"
                                                     IOBSIM_BIN="$<TARGET_FILE:iobsim>")
add_dependencies(core_program_test halbern iobsim)
# The whole-run traces (task times, pools, online and card lines) with the card rig.
hb_test(core_run_trace_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_trace_test.cpp LIBS io_test_rig datakit_card)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/core_run_trace_test.d)
set_tests_properties(core_run_trace_test PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/core_run_trace_test.d)
