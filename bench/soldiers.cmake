# Soldiers: 96 soldiers walking, attacking and dying on the real motion system, 300 frames.
if(benchmark_FOUND)
  add_executable(bench_soldiers ${CMAKE_CURRENT_LIST_DIR}/soldiers_bench.cpp)
  hb_defaults(bench_soldiers)
  target_link_libraries(bench_soldiers PRIVATE halbern_game datakit_anime benchmark::benchmark)
endif()
