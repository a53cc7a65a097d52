# The difficulty table (included by the stage folder's CMakeLists.txt).
include_guard(GLOBAL)
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/difficulty_table.cpp)
