# Fatal errors; the dialog comes from the fatal-error library.
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fatal.cpp)
target_link_libraries(halbern_game PUBLIC haltpanel)
