# The settings loader over two arbitrary copies.
hb_fuzzer(fuzz_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings.cpp LIBS halbern_game)
# The developer INI file's text.
hb_fuzzer(fuzz_ini_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_text_fuzz.cpp LIBS halbern_game)
