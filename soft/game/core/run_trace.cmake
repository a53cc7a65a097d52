# Whole-run traces (frame work by task, pools, boss points, cards, online).
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/run_trace.cpp)
