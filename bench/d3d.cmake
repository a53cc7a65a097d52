# The device layer against a bare OpenGL program drawing the same two-screen frame.
if(benchmark_FOUND AND TARGET hb_d3d)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  add_executable(bench_d3d ${CMAKE_CURRENT_LIST_DIR}/d3d_bench.cpp)
  hb_defaults(bench_d3d)
  target_link_libraries(bench_d3d PRIVATE hb_d3d benchmark::benchmark PkgConfig::SDL2 OpenGL::OpenGL)
endif()
