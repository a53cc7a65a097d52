# The attract movie (data/tom), written with the clip writer the tests share.
add_library(hb_movie_clip STATIC ${CMAKE_CURRENT_LIST_DIR}/movie_clip.cpp)
hb_defaults(hb_movie_clip)
target_link_libraries(hb_movie_clip PRIVATE PkgConfig::HB_FFMPEG)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/movie_writer.cpp)
target_link_libraries(datakit PRIVATE hb_movie_clip)
# Clips kept by the tests' runs of the data kit (DATAKIT_CACHE) go when the writer changes.
add_custom_command(TARGET hb_movie_clip POST_BUILD COMMAND ${CMAKE_COMMAND} -E rm -rf ${HB_DATAKIT_CACHE})
