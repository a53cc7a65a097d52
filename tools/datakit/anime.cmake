# Character data: enemy-set list, type groups, motion types and data, model type files.
add_library(datakit_anime STATIC ${CMAKE_CURRENT_LIST_DIR}/anime_kit.cpp)
hb_defaults(datakit_anime)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/anime_writer.cpp)
target_link_libraries(datakit_anime PUBLIC datakit_model)
target_link_libraries(datakit PRIVATE datakit_anime)
target_sources(datakit_anime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/soldier_kit.cpp)
target_sources(datakit_anime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/machine_kit.cpp)
