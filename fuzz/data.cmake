# The model files: pack list, name lists, model, texture and hit files through the name index
# and the pack reader on recording devices.
hb_fuzzer(model_files_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_files_fuzz.cpp LIBS halbern_game
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/model_seeds)
