hb_test(boot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_test.cpp LIBS halbern_game datakit_settings LABELS threads)
