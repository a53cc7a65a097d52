if(benchmark_FOUND)
  add_executable(bench_sound ${CMAKE_CURRENT_LIST_DIR}/sound/sound_bench.cpp
    ${PROJECT_SOURCE_DIR}/tools/datakit/sound_wav.cpp)
  hb_defaults(bench_sound)
  target_link_libraries(bench_sound PRIVATE hb_sound benchmark::benchmark)
endif()
