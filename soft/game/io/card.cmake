# The card reader/writer units, the card data layout and the card operations.
target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/card_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_units.cpp
)
