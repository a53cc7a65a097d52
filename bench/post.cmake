# Post-processing on GL: a frame with the scene filter, a filtered view, the afterimage and a frame
# filter beside the same frame with every slot copying; the effect batcher's flush by batch count.
if(benchmark_FOUND)
  add_executable(bench_post ${CMAKE_CURRENT_LIST_DIR}/post_bench.cpp)
  hb_defaults(bench_post)
  target_link_libraries(bench_post PRIVATE halbern_game benchmark::benchmark)
endif()
