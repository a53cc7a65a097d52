# The attract movie per frame: bare decode, the player's step and the GL frame drawing it.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_movie ${CMAKE_CURRENT_LIST_DIR}/movie/movie_bench.cpp)
  hb_defaults(bench_movie)
  target_link_libraries(bench_movie PRIVATE halbern_game hb_movie_clip PkgConfig::HB_FFMPEG benchmark::benchmark)
endif()
