# Fuzz targets of the online client library's parsers of outside input.
hb_fuzzer(fuzz_lud3lib_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/xml_fuzz.cpp LIBS lud3lib_internal SEEDS fuzz/lud3lib/xml_seeds)
hb_fuzzer(fuzz_lud3lib_http_response SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/http_response_fuzz.cpp
          LIBS lud3lib_internal SEEDS fuzz/lud3lib/http_seeds)
# The message-key file and text, the non-volatile store over arbitrary copies, and the sales
# record as the sales machine opens it (the last two on the platform memory kept in memory).
hb_fuzzer(fuzz_key_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/key_file_fuzz.cpp LIBS lud3lib_internal)
hb_fuzzer(fuzz_nvram_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/nvram_store_fuzz.cpp LIBS lud3lib_internal)
hb_fuzzer(fuzz_sales_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/sales_record_fuzz.cpp LIBS lud3lib_internal)
