hb_test(core_task_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/task_list_test.cpp LIBS halbern_game)
hb_test(core_thread_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_table_test.cpp LIBS halbern_game LABELS threads)
hb_test(core_sema_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sema_test.cpp LIBS halbern_game LABELS threads)
hb_test(core_frame_timing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_timing_test.cpp LIBS halbern_game)
hb_test(core_ini_log_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_log_test.cpp LIBS halbern_game util)
hb_test(core_gamemain_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamemain_test.cpp LIBS halbern_game)
hb_test(core_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp LIBS halbern_game LABELS threads)
target_compile_definitions(core_program_test PRIVATE HALBERN_BIN="$<TARGET_FILE:halbern>")
add_dependencies(core_program_test halbern)
# The whole program renders through Mesa: its driver threads are not ours to check.
set_property(TEST core_program_test APPEND PROPERTY ENVIRONMENT
  "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/d3d/tsan.supp" "LP_NUM_THREADS=0")
