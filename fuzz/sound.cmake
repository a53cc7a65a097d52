# The sound bank's manifest parser.
hb_fuzzer(sound_manifest_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_manifest_fuzz.cpp LIBS hb_sound_rules
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/sound_seeds)
