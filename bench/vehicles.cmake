# Vehicles: 32 cars fitted to a collision floor (five ground probes each) and 16 homing missiles.
if(benchmark_FOUND)
  add_executable(bench_vehicles ${CMAKE_CURRENT_LIST_DIR}/vehicles_bench.cpp)
  hb_defaults(bench_vehicles)
  target_link_libraries(bench_vehicles PRIVATE halbern_game datakit_anime datakit_model benchmark::benchmark)
endif()
