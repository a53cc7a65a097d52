# Camera-path files of every stage row and the attract.
add_library(datakit_campath STATIC ${CMAKE_CURRENT_LIST_DIR}/campath_kit.cpp)
hb_defaults(datakit_campath)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/campath_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_campath)
target_sources(datakit_campath PRIVATE ${CMAKE_CURRENT_LIST_DIR}/late_stages_campath.cpp)
target_sources(datakit_campath PRIVATE ${CMAKE_CURRENT_LIST_DIR}/figure_campath_kit.cpp)
target_sources(datakit_campath PRIVATE ${CMAKE_CURRENT_LIST_DIR}/boss_stage_campath.cpp)
target_sources(datakit_campath PRIVATE ${CMAKE_CURRENT_LIST_DIR}/last_bosses_campath.cpp)
