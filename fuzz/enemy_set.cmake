# The enemy-set loader, followed by a camera walk over every marker of the accepted file.
hb_fuzzer(fuzz_enemy_set SOURCES ${CMAKE_CURRENT_LIST_DIR}/enemy_set_fuzz.cpp LIBS halbern_game datakit_eset
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/enemy_set_seeds)
