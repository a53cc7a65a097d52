# Benchmarks of the online client library: XML parse throughput beside expat, HTTP requests per
# second on loopback.
if(benchmark_FOUND)
  find_package(EXPAT REQUIRED)
  add_executable(bench_lud3lib
    ${CMAKE_CURRENT_LIST_DIR}/lud3lib/xml_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lud3lib/http_bench.cpp)
  hb_defaults(bench_lud3lib)
  target_link_libraries(bench_lud3lib PRIVATE lud3lib EXPAT::EXPAT benchmark::benchmark
                        benchmark::benchmark_main Threads::Threads)
endif()
