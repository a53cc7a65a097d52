# The ending's busiest frame on GL, both screens: the salute's 54 soldiers with the roll and the
# mask, beside the same frame with one soldier.
if(benchmark_FOUND)
  add_executable(bench_ending ${CMAKE_CURRENT_LIST_DIR}/ending_bench.cpp)
  hb_defaults(bench_ending)
  target_link_libraries(bench_ending PRIVATE halbern_game datakit_anime benchmark::benchmark)
  target_compile_definitions(bench_ending PRIVATE HB_DATAKIT_EXE="$<TARGET_FILE:datakit>")
  add_dependencies(bench_ending datakit)
endif()
