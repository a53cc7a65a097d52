hb_test(net_lan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lan_test.cpp LIBS halbern_game LABELS threads)
