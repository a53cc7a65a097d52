add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/frame/frame_bench.cpp)
hb_defaults(bench_frame)
target_link_libraries(bench_frame PRIVATE halbern_game)
