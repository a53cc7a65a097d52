# Installing a large update package against the bare codec and CRC calls on the same file.
if(benchmark_FOUND)
  add_executable(bench_update ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp)
  hb_defaults(bench_update)
  target_link_libraries(bench_update PRIVATE halbern_game datakit_update benchmark::benchmark)
endif()
