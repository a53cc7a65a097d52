# The stage map at the loader's capacities read and placed in one step; 200 props and every
# environment fade stepping per frame.
if(benchmark_FOUND)
  add_executable(bench_stage ${CMAKE_CURRENT_LIST_DIR}/stage_bench.cpp)
  hb_defaults(bench_stage)
  target_link_libraries(bench_stage PRIVATE halbern_game datakit_model benchmark::benchmark)
endif()
