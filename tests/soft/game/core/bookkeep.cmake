# Bookkeeping on an injected clock.
hb_test(bookkeep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bookkeep_test.cpp LIBS halbern_game)
