# The shader set's textures (data/shader); the builders are a library the tests share.
add_library(datakit_shader STATIC ${CMAKE_CURRENT_LIST_DIR}/shader_textures.cpp)
hb_defaults(datakit_shader)
target_link_libraries(datakit_shader PUBLIC datakit_image)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shader_kit.cpp)
target_link_libraries(datakit PRIVATE datakit_shader)
