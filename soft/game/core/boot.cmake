# The boot sequence and its boot screens.
target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/boot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_screen.cpp
)
