# The effects core on GL, both screens: a steady scene full of effects beside the same scene
# without them, and the effects' own work (spawns, updates, draws into the batcher) on recording
# devices.
if(benchmark_FOUND)
  add_executable(bench_fx_core ${CMAKE_CURRENT_LIST_DIR}/fx_core_bench.cpp)
  hb_defaults(bench_fx_core)
  target_link_libraries(bench_fx_core PRIVATE halbern_game datakit_model benchmark::benchmark)
endif()
