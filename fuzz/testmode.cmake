# The service mode's screens over an arbitrary settings block, region and input script.
hb_fuzzer(fuzz_testmode_screens SOURCES ${CMAKE_CURRENT_LIST_DIR}/testmode_screens_fuzz.cpp
          LIBS hb_sound_record halbern_game)
# MAGC DBG's card dump and soldier lines over an arbitrary image and data area.
hb_fuzzer(fuzz_dev_card_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/dev_card_pages_fuzz.cpp
          LIBS hb_sound_record halbern_game)
# ROM CHECK's line step: one list line against a scratch root.
hb_fuzzer(fuzz_rom_check_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/rom_check_line_fuzz.cpp LIBS halbern_game)
