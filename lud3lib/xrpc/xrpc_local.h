// Inside the RPC layer: an entry for tests and fuzzers that answers packets without a network.
#pragma once
#include "lud3lib/xrpc/xrpc.h"

extern "C" {

// Takes the packets of `*chain` (from xrpc_apply) as one batch, parses the answer document that
// `read` yields with the batch's handlers, and completes every packet, all on the caller's
// thread (the context's worker must not be working at the same time). `*chain` becomes NULL.
// Gives back what xrpc_apply took for the packets of a chain that is not going to be submitted
// (URL copies, directory holds); their done routines do not run. `*chain` becomes NULL.
void xrpc_chain_discard(xrpc_packet_adt **chain);

void xrpc_answer_chain(xrpc_context *ctx, xrpc_packet_adt **chain, xml_read_fn read, void *user);

}  // extern "C"
