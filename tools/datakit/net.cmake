# The online client's files: the adapter record file and the error panel's icon.
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/net_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_image)
