# Positioned, cursor and system-font text fed with outside strings on recording devices.
hb_fuzzer(text_layout_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_layout_fuzz.cpp LIBS halbern_game datakit_image
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/text_seeds)
