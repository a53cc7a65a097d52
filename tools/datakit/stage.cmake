# Stage data: placement files and environment files (the scenery packs are in the model packs).
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stage_writer.cpp)
