# The simulator's card units against hand-made packets.
hb_test(iobsim_card_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_test.cpp LIBS iobsim_lib)
