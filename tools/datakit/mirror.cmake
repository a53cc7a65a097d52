# The tree the drive copy after an online update copies from E: to F:.
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mirror_writer.cpp)
