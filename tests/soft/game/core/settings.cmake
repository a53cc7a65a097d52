hb_test(settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
        LIBS halbern_game datakit_settings)
