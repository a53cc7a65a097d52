# The renderer's frame on two screens: recording devices (the renderer's own cost) and GL.
if(benchmark_FOUND)
  add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
  hb_defaults(bench_render)
  target_link_libraries(bench_render PRIVATE halbern_game benchmark::benchmark)
endif()
