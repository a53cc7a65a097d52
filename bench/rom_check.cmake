# ROM CHECK's worker over a large tree beside the bare CRC calls; frame work beside the worker.
if(benchmark_FOUND)
  add_executable(bench_rom_check ${CMAKE_CURRENT_LIST_DIR}/rom_check_bench.cpp)
  hb_defaults(bench_rom_check)
  target_link_libraries(bench_rom_check PRIVATE halbern_game benchmark::benchmark)
endif()
