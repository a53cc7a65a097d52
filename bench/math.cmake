# The plain and vector sets of the 4x4 routine table side by side.
if(benchmark_FOUND)
  add_executable(bench_math ${CMAKE_CURRENT_LIST_DIR}/math_bench.cpp)
  hb_defaults(bench_math)
  target_link_libraries(bench_math PRIVATE halbern_game benchmark::benchmark)
endif()
