# Serial frame parsers of the cabinet I/O: the bus replies, the gun-sensor answers, the simulator.
hb_fuzzer(fuzz_iobus_replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/fuzz_iobus_replies.cpp LIBS halbern_game
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/io/iobus_seeds)
hb_fuzzer(fuzz_gunsensor_answers SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/fuzz_gunsensor_answers.cpp LIBS halbern_game)
hb_fuzzer(fuzz_iobsim_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/fuzz_iobsim_frames.cpp LIBS iobsim_lib)
