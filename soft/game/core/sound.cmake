# The sound interface and its developer screen; the program links the SDL2_mixer sound library.
target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_links.cpp
)
target_link_libraries(halbern_game PUBLIC hb_sound)
