# The cabinet I/O's per-frame and per-pass costs against the in-memory simulator.
if(benchmark_FOUND)
  add_executable(bench_io ${CMAKE_CURRENT_LIST_DIR}/io_bench.cpp)
  hb_defaults(bench_io)
  target_link_libraries(bench_io PRIVATE halbern_game iobsim_lib benchmark::benchmark)
endif()
