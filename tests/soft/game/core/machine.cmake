# Machine identity and game version.
hb_test(machine_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_test.cpp LIBS halbern_game)
