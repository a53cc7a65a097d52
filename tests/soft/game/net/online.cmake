# The online client: network information and its readers, the client against the online double,
# the keep-alive pings (ICMP as root).
hb_test(net_netinfo_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/netinfo_test.cpp ${CMAKE_CURRENT_LIST_DIR}/errpanel_test.cpp
        LIBS halbern_game)
hb_test(net_client_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_test.cpp LIBS halbern_game onlinesim_runner ${CMAKE_DL_LIBS}
        LABELS threads)
hb_test(net_keepalive_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/keepalive_test.cpp LIBS halbern_game LABELS threads)
hb_test(net_banner_gl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/banner_gl_test.cpp LIBS halbern_game datakit_font)
