# The shader set's textures (data/shader).
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shader_textures.cpp)
