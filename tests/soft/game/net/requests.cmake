# The game's request modules against the online double.
hb_test(net_requests_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/requests_test.cpp LIBS halbern_game onlinesim_runner
        ${CMAKE_DL_LIBS} LABELS threads)
add_test(NAME net_requests_exit_test COMMAND net_requests_test --gtest_filter=RequestsThread.*)
set_tests_properties(net_requests_exit_test PROPERTIES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  ENVIRONMENT "HB_STATE_DIR=${CMAKE_CURRENT_BINARY_DIR}/state_net_requests_exit_test;HB_TEST_REQUESTS_EXIT=1"
  LABELS threads TIMEOUT 60)
