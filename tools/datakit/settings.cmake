# The settings file pair: the image writer (also used by the tests' fixtures) and the kit's writer.
add_library(datakit_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/settings_image.cpp)
hb_defaults(datakit_settings)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_kit.cpp)
target_link_libraries(datakit PRIVATE datakit_settings hb_os)
