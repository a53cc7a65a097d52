# Fuzz target of the request modules' answer handlers (the modules' sources over the client
# library's internal build, so that answers can be fed without a network).
hb_fuzzer(fuzz_lud3mod_answers
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/lud3mod/answers_fuzz.cpp
                  ${PROJECT_SOURCE_DIR}/lud3mod/modules.cpp ${PROJECT_SOURCE_DIR}/lud3mod/dbutil.cpp
          LIBS lud3lib_internal SEEDS fuzz/lud3mod/seeds)
