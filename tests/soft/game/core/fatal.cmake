hb_test(fatal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fatal_test.cpp LIBS halbern_game hb_dialog LABELS threads)
