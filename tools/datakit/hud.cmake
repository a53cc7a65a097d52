# The HUD's and the results' pictures, added to the model packs.
target_sources(datakit_model PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hud_kit.cpp)
