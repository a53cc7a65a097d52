# Online-update packages, the cabinet file list and the CD update folder; the builder is a
# library the update's tests and benchmark share.
add_library(datakit_update STATIC ${CMAKE_CURRENT_LIST_DIR}/update_kit.cpp)
hb_defaults(datakit_update)
target_link_libraries(datakit_update PUBLIC netpatch_internal)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/update_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_update hb_os)
