// What the game sees of the online client: the library's start-up, client instances with their
// RPC contexts and worker threads, the overall state, and the service directory's URLs.
#pragma once
#include <cstdint>

#include "lud3lib/lud3lib_api.h"
#include "lud3lib/xrpc/xrpc.h"

struct ludnet3_instance;

// Overall states reported through the status routine.
enum {
  LUDNET3_STATE_INITIAL = 1,   // initial, or the service directory failed
  LUDNET3_STATE_STARTED = 2,   // the directory fetch is running
  LUDNET3_STATE_READY = 3,
  LUDNET3_STATE_SALES_FAILED = 4,
};

// The 16 words given to ludnet3_new (copied; the strings must outlive the instance).
struct ludnet3_params {
  const char *srcid;      // 0: machine id, required, unique within one head's list
  const char *model[5];   // 1-5: the parts of the model string; the fifth may be NULL
  const char *encoding;   // 6: decoder name for answers, or NULL
  int32_t coin_slots;     // 7
  int32_t article_kinds;  // 8
  int32_t payment_kinds;  // 9
  int32_t nvram_area;     // 10: area of the sales counters
  int32_t income_delay;   // 11: seconds after the latest coin
  int32_t income_max;     // 12: longest wait from the first unreported coin
  int32_t reserved[2];    // 13-14
  void (*status)(ludnet3_instance *head, int state);  // 15: overall state, or NULL
};

// A sale article or coin slot {kind or slot (1-based), amount}, and a payment {kind, amount}.
struct sale_article {
  int32_t kind;
  int32_t amount;
};
struct sale_payment {
  int32_t kind;
  int32_t amount;
};

extern "C" {

// Once, before everything else: option words to their defaults, the time-zone offset, the domain
// of the directory host (at most 31 characters, else -1), the cipher key material (settings
// HB_LUDNET_KEY or HB_LUDNET_KEY_FILE), the cipher and the modules "services" and "posevent".
// 0 or -1.
LUD3_API int ludnet3_init(void *platform, const char *domain, int32_t zone_seconds);
// A client instance of `head` (NULL: a new head) with its RPC context. NULL for NULL params or
// srcid, a srcid already in the head's list, or no memory.
LUD3_API ludnet3_instance *ludnet3_new(ludnet3_instance *head, const ludnet3_params *params);
// Starts the instance's worker and joins it to its head's list; wakes the coordinator. 0, or -1
// for NULL, an instance already started, or a thread that could not start.
LUD3_API int ludnet3_start(ludnet3_instance *inst);
// Makes failed machines idle again (a head: those of its whole list) and wakes the coordinator.
// 0, or -1 for NULL.
LUD3_API int ludnet3_resume(ludnet3_instance *inst);
LUD3_API xrpc_context *ludnet3_xrpc(ludnet3_instance *inst);  // NULL for NULL
// Flags (bits 26-31) of the directory machine and, with option word 1, the sales machine;
// bits 6-25 from the first of them with a non-zero sub-state. 0 for NULL.
LUD3_API uint32_t ludnet3_status_get(ludnet3_instance *inst);
// Option words 0..5: operation 0 clears bit 0, 1 sets it, 2 sets bit 1, 3 clears bit 1. Returns
// `index`. Written at start-up, before the workers run.
LUD3_API int ludnet3_option_set(int index, int operation);
LUD3_API int32_t ludnet3_option_get(int index);
LUD3_API void ludnet3_dispose(ludnet3_instance *inst);  // instances live until the process ends
// "a:b:c:d" and ":e" when e is given, truncated to `size`; returns the full length.
LUD3_API int ludnet3_sicstr_make(char *dst, int size, const char *a, const char *b, const char *c,
                                 const char *d, const char *e);
// The URL of a service: -1 when absent, else its length (copied with strlcpy when `dst` is set;
// 0 with `dst` NULL).
LUD3_API int ludnet3_url_get(char *dst, int size, const char *service);
// State (0 idle, 1 failed, 2 running, 3 ready) and error code of the head's directory machine,
// and of the instance's sales machine; -1 for NULL or an instance without that machine.
LUD3_API int ludnet3_services_state(ludnet3_instance *inst);
LUD3_API int ludnet3_services_error(ludnet3_instance *inst);
LUD3_API int ludnet3_posevent_state(ludnet3_instance *inst);
LUD3_API int ludnet3_posevent_error(ludnet3_instance *inst);
// -1 for NULL; directory failed: 2 for errors 100 and 101, else 1 (the error stored); ready: 0;
// idle or running: 4 (0 stored in both cases). `error` may be NULL.
LUD3_API int ludnet3_services_check(ludnet3_instance *inst, int *error);
// Low word code - r, high word r, where r = code mod 1000 with the sign of the code.
LUD3_API int64_t ludnet3_subcode(int code);
// Sales reports; 0, or -1 for bad arguments or an instance without a usable sales machine.
LUD3_API int ludnet3_coin_throw(ludnet3_instance *inst, const sale_article *slots, int count);
LUD3_API int ludnet3_coin_consume(ludnet3_instance *inst, const sale_article *articles,
                                  int article_count, const sale_payment *payments,
                                  int payment_count);

}  // extern "C"
