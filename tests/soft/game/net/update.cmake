# The online data update: file lists and folders, packages, and the whole machine against the
# service double with E: and a CD-ROM drive in temporary folders.
hb_test(net_update_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_files_test.cpp LIBS halbern_game)
hb_test(net_update_package_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_package_test.cpp
        LIBS halbern_game datakit_update)
hb_test(net_update_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_run_test.cpp
        LIBS halbern_game datakit_update onlinesim_runner LABELS threads)
