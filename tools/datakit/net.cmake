# The online client's fixture: the adapter record file.
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/net_adapters_writer.cpp)
