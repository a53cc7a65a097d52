# The post filters' textures (data/shader); the builders are a library the tests share.
add_library(datakit_filter STATIC ${CMAKE_CURRENT_LIST_DIR}/filter_textures.cpp)
hb_defaults(datakit_filter)
target_link_libraries(datakit_filter PUBLIC datakit_image)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/filter_kit.cpp)
target_link_libraries(datakit PRIVATE datakit_filter)
