# Fuzz targets of the online client library's parsers of outside input.
hb_fuzzer(fuzz_lud3lib_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/xml_fuzz.cpp LIBS lud3lib_internal SEEDS fuzz/lud3lib/xml_seeds)
hb_fuzzer(fuzz_lud3lib_http_response SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3lib/http_response_fuzz.cpp
          LIBS lud3lib_internal SEEDS fuzz/lud3lib/http_seeds)
