hb_test(files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp LIBS halbern_game LABELS threads)
