# The settings file, its accessors, the region setting and what its defaults need.
target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/region.cpp
)
# The difficulty table lives with the stage framework; included here too until its folder exists.
include(${PROJECT_SOURCE_DIR}/soft/game/stage/difficulty.cmake)
