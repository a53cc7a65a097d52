hb_test(clock_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp ${HB_LOCAL_STUBS} LIBS halbern_game)
