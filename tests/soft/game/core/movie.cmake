# The movie player on recording devices with the recording sound library.
hb_test(movie_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_test.cpp
  LIBS hb_sound_record halbern_game hb_movie_clip
  LABELS threads)

# The program with a game-mode runner that plays a movie, run headless by movie_run_test.
add_executable(movie_program ${CMAKE_CURRENT_LIST_DIR}/movie_program.cpp)
hb_defaults(movie_program)
target_link_libraries(movie_program PRIVATE halbern_game)
hb_test(movie_run_test CASES SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_run_test.cpp LIBS hb_capture hb_movie_clip LABELS threads)
target_compile_definitions(movie_run_test PRIVATE MOVIE_PROGRAM="$<TARGET_FILE:movie_program>"
  HB_DATAKIT_EXE="$<TARGET_FILE:datakit>")
add_dependencies(movie_run_test movie_program datakit)
# Each case runs the program once or twice at once (slow under TSan); the longest starts first.
set_tests_properties(${movie_run_test_TESTS} PROPERTIES TIMEOUT 600)
set_tests_properties(movie_run_test.movie_run.the_attract_movie_plays_on_both_screens_and_two_fast_runs_match
  PROPERTIES COST 60)
