# The kit's BMP and DDS writers, a library the kit's texture writers and the tests' fixtures share.
add_library(datakit_image STATIC ${CMAKE_CURRENT_LIST_DIR}/image_write.cpp)
hb_defaults(datakit_image)
target_link_libraries(datakit PRIVATE datakit_image)
