# The RPC layer, the message cipher, client instances and the service directory.
target_sources(lud3lib_objs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xrpc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../crypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../md5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../servdir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ludnet3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../sales.cpp
)
