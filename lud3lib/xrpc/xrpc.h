// The request layer of the online client: registered request modules turn method calls into
// packets, which each RPC context's worker batches per URL and cipher into one "call" document,
// posts, and answers element by element from the "response" document.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "lud3lib/lud3lib_api.h"
#include "lud3lib/xml.h"

struct xrpc_context;

// Caller-allocated records, opaque to callers; the layout mirrors the private records (checked
// at compile time). A request module puts its own fields directly behind the packet header.
struct xrpc_packet_adt {
  void *p0[6];
  int32_t w[5];
  void *p1;
};
struct xrpc_module_adt {
  void *p0[2];
  int32_t w0;
  void *p1;
  int32_t w1;
};
struct xrpc_crypt_adt {
  int32_t w;
  void *p[2];
};

// Packet status codes.
enum {
  XRPC_OK = 0,
  XRPC_ERR_NO_URL = -10,        // the service is not in the directory; or an unexpected element
  XRPC_ERR_HTTP = -11,          // subcode: 1000 + HTTP client error, or 2000 + status mod 1000
  XRPC_ERR_TOO_BIG = -12,       // the request element alone does not fit; or a full table
  XRPC_ERR_NO_MEMORY = -13,
  XRPC_ERR_BAD_PATH = -14,
  XRPC_IN_PROGRESS = -15,       // also: completed without an answer for it
  XRPC_ERR_BAD_RESPONSE = -16,
  XRPC_ERR_FAULT = -17,         // fault_code holds the "fault" attribute
  XRPC_ERR_STATUS = -18,        // set by modules for a non-zero "status" attribute
  XRPC_ERR_NO_BUILD = -19,
  XRPC_ERR_NO_CIPHER = -20,
  XRPC_ERR_CIPHER_HEADER = -21, // the cipher header line does not fit in 64 bytes
  XRPC_ERR_CIPHER_MISMATCH = -22,
};

// A method's routines; all but `build` may be NULL. They run on the context's worker thread,
// except `prepare`, which runs inside xrpc_apply on the caller's thread under the context lock.
struct xrpc_method_ops {
  // Copies the method's arguments of xrpc_apply into the packet; negative refuses the request.
  int (*prepare)(xrpc_packet_adt *pkt, va_list args);
  // Writes the request element with stdc_snprintf semantics; returns the full length needed.
  int (*build)(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt);
  // The packet's response element (depth 2) and everything inside it.
  void (*start_element)(xml_parser *p, const char *name, const xml_attr *attrs,
                        xrpc_packet_adt *pkt);
  void (*end_element)(xml_parser *p, const char *name, xrpc_packet_adt *pkt);
  void (*characters)(xml_parser *p, const char *text, int length, xrpc_packet_adt *pkt);
};

struct xrpc_method {
  const char *name;      // after the dot of the full method name
  const char *service;   // directory service of its URL when xrpc_apply gets none, or NULL
  const char *alt_name;  // appended to a URL ending in '+', NULL: the module name
  const xrpc_method_ops *ops;
};

// The envelope of a context: `build` writes the opening tag of "call" (NULL: "<call>"); the
// element routines receive the "response" root and its direct text. `prepare` is not used.
struct xrpc_envelope_ops {
  int (*prepare)(xrpc_context *ctx, va_list args);
  int (*build)(void *unused, char *dst, int room, xrpc_context *ctx);
  void (*start_element)(xml_parser *p, const char *name, const xml_attr *attrs, xrpc_context *ctx);
  void (*end_element)(xml_parser *p, const char *name, xrpc_context *ctx);
  void (*characters)(xml_parser *p, const char *text, int length, xrpc_context *ctx);
};

// A message cipher; none of the routines may be NULL.
struct xrpc_crypt_ops {
  void *(*new_context)();                                  // NULL without memory
  void (*free_context)(void *cctx);
  int (*make_key_id)(void *cctx, char *dst, int room);     // key-id length; keys the context
  int (*set_key_id)(void *cctx, const char *key_id);       // 0, or -1 for a malformed key id
  void (*crypt)(void *cctx, const void *src, void *dst, int length, int direction);
};

// What the envelope writes into "call".
struct xrpc_source {
  char *srcid;
  char model[32];
};

typedef void (*xrpc_done_fn)(xrpc_packet_adt *pkt);

extern "C" {

// A context with a request buffer of `buffer_size` bytes and its worker thread; `envelope` NULL
// writes "<call>"; `encoding` (copied) names the decoder for answers, NULL the parser's default;
// `source` is copied. NULL when memory, the event, the lock or the thread could not be made.
LUD3_API xrpc_context *xrpc_new(int buffer_size, const xrpc_envelope_ops *envelope,
                                const char *encoding, const xrpc_source *source);
// Only for a context whose worker is not running; NULL is ignored.
LUD3_API void xrpc_dispose(xrpc_context *ctx);

// Registration, process-wide; appends and never removes. 0, or -1 with nothing changed for a bad
// argument or a duplicate record, name or id. Safe from any thread (the registries have a lock).
LUD3_API int xrpc_module_add(xrpc_module_adt *mod, const char *name,
                             const xrpc_method *const *methods, int count, int crypt_id);
LUD3_API int xrpc_crypt_add(xrpc_crypt_adt *crypt, int id, const xrpc_crypt_ops *ops);

// Builds one packet for `method_name` ("module.method") and appends it to the chain `*chain`
// (NULL: empty). `url` NULL looks up the method's service in the directory (-10 when absent); a
// URL ending in '+' gets the method's alt_name or the module name instead of the '+'. The method
// arguments follow `user`. 0, -1 for an unknown method or a bad URL, or the refusal of `prepare`;
// the chain is unchanged on failure. `pkt` must stay alive until its done routine has run.
LUD3_API int xrpc_apply(xrpc_context *ctx, xrpc_packet_adt **chain, const char *method_name,
                        const char *url, xrpc_packet_adt *pkt, xrpc_done_fn done, void *user, ...);
// Hands the chain to the worker and empties `*chain`. Any thread.
LUD3_API void xrpc_submit(xrpc_context *ctx, xrpc_packet_adt **chain);

// Connect, send and receive time-outs in seconds: for the next exchange only, or until changed.
// An exchange also ends at connect + send + receive after it started (-11, subcode 1017).
// Both return `ctx`; NULL is ignored.
LUD3_API xrpc_context *xrpc_set_timeout_once(xrpc_context *ctx, int connect, int send, int recv);
LUD3_API xrpc_context *xrpc_set_timeout_eternity(xrpc_context *ctx, int connect, int send,
                                                 int recv);

// Packet accessors (no checks). The status may be polled from any thread.
LUD3_API int xrpc_packet_status(const xrpc_packet_adt *pkt);
LUD3_API int xrpc_packet_subcode(const xrpc_packet_adt *pkt);
LUD3_API void *xrpc_packet_data(const xrpc_packet_adt *pkt);
LUD3_API int xrpc_status_code(const xrpc_packet_adt *pkt);
LUD3_API int xrpc_fault_code(const xrpc_packet_adt *pkt);
LUD3_API int xrpc_packet_is_inprogress(const xrpc_packet_adt *pkt);
LUD3_API xrpc_packet_adt *xrpc_status_set(xrpc_packet_adt *pkt, int status);
LUD3_API const char *xrpc_module_name(const xrpc_module_adt *mod);
LUD3_API xrpc_source *xrpc_data_get(xrpc_context *ctx);

}  // extern "C"
