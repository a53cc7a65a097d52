# Card images as read from a card.
hb_fuzzer(fuzz_card_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/card/fuzz_card_image.cpp LIBS halbern_game)
