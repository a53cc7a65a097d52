# The card data layout on its own; the card units and operations against the simulator.
hb_test(card_data_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_data_test.cpp LIBS halbern_game datakit_card)
hb_test(card_units_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_units_test.cpp LIBS io_test_rig datakit_card)
hb_test(card_ops_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_ops_test.cpp LIBS io_test_rig datakit_card)
hb_test(card_realtime_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_realtime_test.cpp LIBS halbern_game iobsim_lib datakit_firmware datakit_card LABELS threads)
# Each in a folder of its own: they write firmware and card files that the bus tests also write.
# The in-game card session on the same rig.
hb_test(cardsess_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cardsess_test.cpp LIBS io_test_rig datakit_card)
foreach(t card_units_test card_ops_test card_realtime_test cardsess_test)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${t}.d)
  set_tests_properties(${t} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${t}.d)
endforeach()
