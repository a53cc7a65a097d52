# The renderer's frame on two screens: recording devices (the renderer's own cost) and GL, and the
# empty frame against a bare GL twin.
if(benchmark_FOUND)
  add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
  hb_defaults(bench_render)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(bench_render PRIVATE halbern_game benchmark::benchmark PkgConfig::SDL2 OpenGL::OpenGL)
endif()
if(benchmark_FOUND)
  target_sources(bench_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_skin_bench.cpp)
  target_link_libraries(bench_render PRIVATE datakit_shader)
endif()
