hb_test(core_sysinfo_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_info_test.cpp ${CMAKE_CURRENT_LIST_DIR}/drive_info_test.cpp
  LIBS halbern_game)
