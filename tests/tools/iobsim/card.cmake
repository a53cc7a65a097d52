# The simulator's card units against hand-made packets.
hb_test(iobsim_card_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_test.cpp LIBS iobsim_lib)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/iobsim_card_test.d)
set_tests_properties(iobsim_card_test PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/iobsim_card_test.d)
