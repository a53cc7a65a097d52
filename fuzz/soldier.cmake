# The soldier record from a card's data area, an online record and a number; the board's rows.
hb_fuzzer(fuzz_soldier_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/soldier/fuzz_soldier_record.cpp LIBS halbern_game)
