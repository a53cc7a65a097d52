# The frame with a full 2D and text load beside the same frame empty (bench_render).
if(TARGET bench_render)
  target_sources(bench_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_2d_bench.cpp)
  target_link_libraries(bench_render PRIVATE datakit_font)
endif()
