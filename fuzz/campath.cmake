# The camera-path loader, followed by both path players over every path of the accepted file.
hb_fuzzer(fuzz_campath SOURCES ${CMAKE_CURRENT_LIST_DIR}/campath_fuzz.cpp LIBS halbern_game datakit_campath
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/campath_seeds)
