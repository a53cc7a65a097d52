# Enemy shots: a shot in every work block of the shot's kind (all flights and forms) and 100
# tracers over a wall scene with the player's box, for 300 frames.
if(benchmark_FOUND)
  add_executable(bench_shots ${CMAKE_CURRENT_LIST_DIR}/shots_bench.cpp)
  hb_defaults(bench_shots)
  target_link_libraries(bench_shots PRIVATE halbern_game datakit_model benchmark::benchmark)
endif()
