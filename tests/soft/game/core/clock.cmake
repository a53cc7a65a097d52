hb_test(clock_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp LIBS halbern_game)
