# The larger effects on GL, both screens: explosions, debris rain, snow, ambient emitters and a
# sun flare beside the same scene without them, and the effects' own work on recording devices.
if(benchmark_FOUND)
  add_executable(bench_fx_rest ${CMAKE_CURRENT_LIST_DIR}/fx_rest_bench.cpp)
  hb_defaults(bench_fx_rest)
  target_link_libraries(bench_fx_rest PRIVATE halbern_game datakit_model benchmark::benchmark)
endif()
