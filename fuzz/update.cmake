# Update packages, contents lists and the cabinet list the merge writer reads.
hb_fuzzer(fuzz_update_package SOURCES ${CMAKE_CURRENT_LIST_DIR}/update/fuzz_update_package.cpp LIBS halbern_game
          SEEDS fuzz/update/seeds)
