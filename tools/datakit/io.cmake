# Board firmware files; the image builders are a library the I/O tests share.
add_library(datakit_firmware STATIC ${CMAKE_CURRENT_LIST_DIR}/io_firmware.cpp)
hb_defaults(datakit_firmware)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/io_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_firmware)
