# The movie player on recording devices with the recording sound library.
hb_test(movie_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_test.cpp
  LIBS hb_sound_record halbern_game hb_movie_clip
  LABELS threads)
