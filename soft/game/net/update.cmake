# The online data update: its machine, package checks, file lists and folder helpers.
target_sources(halbern_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upd_package.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flst_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upd_files.cpp
  ${PROJECT_SOURCE_DIR}/lud3lib/md5.cpp
)
target_link_libraries(halbern_game PUBLIC lud3lib lud3mod netpatch_lib)
