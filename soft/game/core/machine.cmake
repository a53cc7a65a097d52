# Machine identity and game version.
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/machine.cpp)
