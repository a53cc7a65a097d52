# The game's request modules against the online double.
hb_test(net_requests_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/requests_test.cpp LIBS halbern_game onlinesim_runner
        ${CMAKE_DL_LIBS} LABELS threads)
