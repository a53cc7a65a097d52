# Model loading through the loader beside the bare file work, and model draws beside straight
# device calls (GL).
if(benchmark_FOUND)
  add_executable(bench_models ${CMAKE_CURRENT_LIST_DIR}/models_bench.cpp)
  hb_defaults(bench_models)
  target_link_libraries(bench_models PRIVATE halbern_game datakit_model benchmark::benchmark)
endif()
