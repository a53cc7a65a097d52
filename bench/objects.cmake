# Model objects at full pools: the update beside a bare world-matrix loop, and drawing.
if(benchmark_FOUND)
  add_executable(bench_objects ${CMAKE_CURRENT_LIST_DIR}/objects_bench.cpp)
  hb_defaults(bench_objects)
  target_link_libraries(bench_objects PRIVATE halbern_game datakit_anime benchmark::benchmark)
endif()
