# The sound interface against the recording sound library; the closing and fatal paths end the
# program's frame, so they run in a binary of their own. Last, a headless run of the program.
hb_test(sound_interface_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_interface_test.cpp
  LIBS hb_sound_record halbern_game)
hb_test(sound_task_close_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_task_close_test.cpp
  LIBS hb_sound_record halbern_game)
hb_test(sound_headless_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_headless_test.cpp)
target_compile_definitions(sound_headless_test PRIVATE
  HB_DATAKIT_EXE="$<TARGET_FILE:datakit>" HB_GAME_EXE="$<TARGET_FILE:halbern>")
add_dependencies(sound_headless_test datakit halbern)
