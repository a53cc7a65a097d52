# Coins and credits (the sales reports replaced by recording doubles), and the split of credit use.
hb_test(coin_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/coin_test.cpp LIBS halbern_game)
hb_test(coin_report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/coin_report_test.cpp LIBS halbern_game)
# The program against the board simulator over pseudo-terminals (real time, two runs, each closed once
# its coins are credited).
hb_test(coin_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/coin_run_test.cpp LIBS halbern_game LABELS threads)
target_compile_definitions(coin_run_test PRIVATE HALBERN_BIN="$<TARGET_FILE:halbern>"
                           IOBSIM_BIN="$<TARGET_FILE:iobsim>" DATAKIT_BIN="$<TARGET_FILE:datakit>")
add_dependencies(coin_run_test halbern iobsim datakit)
# The coins go in when the log shows game mode, so other tests' load does not move them.
set_tests_properties(coin_run_test PROPERTIES TIMEOUT 300 COST 50)  # long under TSan: started early
