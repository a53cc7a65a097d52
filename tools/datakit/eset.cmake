# Enemy-set files: placements, path points and path sets of every stage row.
add_library(datakit_eset STATIC ${CMAKE_CURRENT_LIST_DIR}/eset_kit.cpp)
hb_defaults(datakit_eset)
target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/eset_writer.cpp)
target_link_libraries(datakit PRIVATE datakit_eset)
target_sources(datakit_eset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/soldier_eset_kit.cpp)
target_sources(datakit_eset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/late_stages_eset.cpp)
target_sources(datakit_eset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/figure_eset_kit.cpp)
target_sources(datakit_eset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/boss_stage_eset.cpp)
