# Coins and credits (the sales reports replaced by recording doubles), and the split of credit use.
hb_test(coin_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/coin_test.cpp LIBS halbern_game)
hb_test(coin_report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/coin_report_test.cpp LIBS halbern_game)
