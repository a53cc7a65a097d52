# Slide encode/decode and CRC-16 throughput.
if(benchmark_FOUND)
  add_executable(bench_netpatch ${CMAKE_CURRENT_LIST_DIR}/netpatch_bench.cpp)
  hb_defaults(bench_netpatch)
  target_link_libraries(bench_netpatch PRIVATE netpatch_internal benchmark::benchmark)
endif()
