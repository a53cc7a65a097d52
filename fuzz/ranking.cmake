# The ranking section, the name codes and the title codes from arbitrary bytes.
hb_fuzzer(fuzz_name_labels SOURCES ${CMAKE_CURRENT_LIST_DIR}/name_labels_fuzz.cpp LIBS halbern_game)
