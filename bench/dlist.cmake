# Draw lists: 2048 objects through the update, culling, sorts and passes on recording devices, and
# the distance sort beside std::sort on the same keys.
if(benchmark_FOUND)
  add_executable(bench_dlist ${CMAKE_CURRENT_LIST_DIR}/dlist_bench.cpp)
  hb_defaults(bench_dlist)
  target_link_libraries(bench_dlist PRIVATE halbern_game benchmark::benchmark)
endif()
