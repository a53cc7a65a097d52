# The wall clock with the operator's offset.
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/clock.cpp)
