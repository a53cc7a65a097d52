# Slide streams and file-list lines from outside.
hb_fuzzer(fuzz_slide_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/slide_decode_fuzz.cpp LIBS netpatch_internal)
hb_fuzzer(fuzz_flst_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/flst_line_fuzz.cpp LIBS netpatch_lib)
