# Fixture card images; the builders are a library the card tests share.
add_library(datakit_card STATIC ${CMAKE_CURRENT_LIST_DIR}/card_kit.cpp)
hb_defaults(datakit_card)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/card_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_card hb_os)
