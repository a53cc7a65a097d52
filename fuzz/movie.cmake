# The movie decoder over bytes in memory.
hb_fuzzer(fuzz_movie SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_fuzz.cpp LIBS hb_movie
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/movie_seeds)
