hb_test(boot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_test.cpp LIBS halbern_game datakit_settings datakit_update
        LABELS threads)
hb_test(boot_run_test CASES SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_run_test.cpp LIBS onlinesim_runner hb_capture
        LABELS threads)
target_compile_definitions(boot_run_test PRIVATE HALBERN_BIN="$<TARGET_FILE:halbern>" IOBSIM_BIN="$<TARGET_FILE:iobsim>"
                                                 DATAKIT_BIN="$<TARGET_FILE:datakit>")
add_dependencies(boot_run_test halbern iobsim datakit)
set_tests_properties(${boot_run_test_TESTS} PROPERTIES TIMEOUT 600)
