# Model packs: the pack list, name lists, model, texture and hit files; the writers are a library
# the model tests share.
add_library(datakit_model STATIC ${CMAKE_CURRENT_LIST_DIR}/model_kit.cpp ${CMAKE_CURRENT_LIST_DIR}/stage_kit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hit_kit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/attract_kit.cpp
            ${CMAKE_CURRENT_LIST_DIR}/card_pictures.cpp)
target_sources(datakit_model PRIVATE ${CMAKE_CURRENT_LIST_DIR}/figure_pictures_kit.cpp)
hb_defaults(datakit_model)
target_link_libraries(datakit_model PUBLIC datakit_image)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/model_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_model)
