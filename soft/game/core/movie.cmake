# The movie player over the decoder of platform/movie.
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/movie.cpp)
target_link_libraries(halbern_game PUBLIC hb_movie)
