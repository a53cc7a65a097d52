# Coins and credits.
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/coin.cpp)
