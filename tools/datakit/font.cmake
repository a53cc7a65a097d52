# The bitmap font texture, rasterised with FreeType from the installed Japanese gothic face; the
# rasteriser is a library the text tests share.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DK_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
add_library(datakit_font STATIC ${CMAKE_CURRENT_LIST_DIR}/font_texture.cpp)
hb_defaults(datakit_font)
target_link_libraries(datakit_font PUBLIC datakit_image PRIVATE PkgConfig::DK_FREETYPE)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/font_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_font)
