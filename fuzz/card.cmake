# Card images as read from a card, and on a card in a simulated unit through the card operations.
hb_fuzzer(fuzz_card_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/card/fuzz_card_image.cpp LIBS io_test_rig datakit_firmware
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/card/seeds)
