# Fuzz target of the RPC layer's answer path: a deciphered "response" document through the
# batch's element handlers, the service directory module among them.
hb_fuzzer(fuzz_xrpc_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/xrpc/answer_fuzz.cpp LIBS lud3lib_internal
          SEEDS fuzz/xrpc/answer_seeds)
