target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ini_writer.cpp)
