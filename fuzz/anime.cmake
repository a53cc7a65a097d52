# The loader's five readers (enemy sets, type groups, motion types, motion data, model types),
# each followed by objects playing what it accepted.
set(hb_anime_readers eset_pack typepack anime_type motion_data model_type)
foreach(i RANGE 4)
  list(GET hb_anime_readers ${i} reader)
  hb_fuzzer(${reader}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/anime_data_fuzz.cpp LIBS halbern_game datakit_anime)
  target_compile_definitions(${reader}_fuzz PRIVATE FUZZ_READER=${i})
endforeach()
