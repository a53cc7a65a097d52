# The stage placement and environment files.
hb_fuzzer(fuzz_stage_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/stage_map_fuzz.cpp LIBS halbern_game
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/stage_map_seeds)
hb_fuzzer(fuzz_stage_env SOURCES ${CMAKE_CURRENT_LIST_DIR}/stage_env_fuzz.cpp LIBS halbern_game
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/stage_env_seeds)
