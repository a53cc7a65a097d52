target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/thread_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_timing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop.cpp
)
