# Actors: 128 actors (a third riding leaders, 100 with models) through actor_frame for 300 frames.
if(benchmark_FOUND)
  add_executable(bench_actors ${CMAKE_CURRENT_LIST_DIR}/actors_bench.cpp)
  hb_defaults(bench_actors)
  target_link_libraries(bench_actors PRIVATE halbern_game datakit_anime benchmark::benchmark)
endif()
