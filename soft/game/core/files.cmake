# The open-file table, asynchronous reads and directory listings.
target_sources(halbern_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_table.cpp)
