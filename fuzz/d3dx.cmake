# The texture file readers (BMP, TGA, DDS, PNG, JPEG) and the Shift-JIS decoder.
hb_fuzzer(d3dx_image_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3dx_image_fuzz.cpp LIBS hb_d3dx
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/d3dx_seeds)
