# CPU and drive information.
target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cpu_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_info.cpp
)
target_link_libraries(halbern_game PUBLIC hb_crt)
