# Collision: 2048 objects (meshes, hit shapes, plain), 64 sweeps and 128 ground probes a frame,
# beside a bare pass over every triangle of the same scene.
if(benchmark_FOUND)
  add_executable(bench_collision ${CMAKE_CURRENT_LIST_DIR}/collision_bench.cpp)
  hb_defaults(bench_collision)
  target_link_libraries(bench_collision PRIVATE halbern_game datakit_model benchmark::benchmark)
endif()
