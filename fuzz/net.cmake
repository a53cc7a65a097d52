# The network information's readers (adapter records, URLs, dotted texts, option bytes, replies).
hb_fuzzer(fuzz_netinfo SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/netinfo_fuzz.cpp LIBS halbern_game SEEDS fuzz/net/netinfo_seeds)
