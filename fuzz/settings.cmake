# The settings loader over two arbitrary copies.
hb_fuzzer(fuzz_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings.cpp LIBS halbern_game)
