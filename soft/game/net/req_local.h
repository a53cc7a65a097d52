// Inside the game's request modules: the shared sender, done-callback, poller and answer-depth
// pattern, the client links they use, and the attribute helpers.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "lud3lib/minstack.h"
#include "lud3lib/xml.h"
#include "lud3lib/xrpc/xrpc.h"

struct ludnet3_instance;

// What the requests take from the online client.
int net_get_status(int k);
ludnet3_instance *net_get_instance();
const char *net_get_sicstr();
const char *net_get_machine_id_string();
int net_is_develop_client();
uint8_t net_get_maintenance();
void net_set_maintenance(int flag);

// One method's outcome: `result` is stored before `busy` is cleared (release) and read after
// `busy` was seen clear (acquire).
struct req_state {
  std::atomic<int32_t> result{0};
  std::atomic<int32_t> busy{0};
};

// A packet of a game module: the library's header, then what every method keeps.
struct req_packet {
  xrpc_packet_adt hdr;
  req_state *state = nullptr;
  minstack depth = 0;
  bool bad = false;  // an element where none belongs: the module's close keeps the failure
};

struct req_timeouts {
  int connect, send, recv;
};

// Sender steps 1 and 2: -501 when the status (0, or also 11 when `allow_maintenance`) refuses
// (stored as the result) or the method is busy (result kept), else 0.
int req_check_ready(req_state &s, bool allow_maintenance = false);
// Steps 4 to 6 for one packet, whose prepare routine takes the software id string (unless null)
// and a pointer to the method's argument block; `refused` is the result stored when the RPC
// layer refuses (the sender then returns -10).
int req_send_one(req_state &s, req_packet &p, const char *method, const req_timeouts &t, int refused,
                 const char *sicstr, void *block);
// Sets the time-outs of the next exchange on the client's RPC context; the context, or null.
xrpc_context *req_context(const req_timeouts &t);
void req_done(xrpc_packet_adt *pkt);
// Where packets go: the client's RPC context and the directory's URL, or, for fuzzers and tests
// that answer packets without a network, a context, a URL and a submit routine of their own.
struct req_rpc_hooks {
  xrpc_context *ctx;
  const char *url;
  void (*submit)(xrpc_context *ctx, xrpc_packet_adt **chain);
};
void req_set_rpc_hooks(const req_rpc_hooks *hooks);  // null: the client's
const char *req_url();                                // null: the directory's
void req_submit(xrpc_context *ctx, xrpc_packet_adt **chain);  // result := packet status; busy := 0
// 0 busy, -1, the negative result (a positive one negated), or 1 when the outputs may be copied.
int req_poll(const req_state &s);

// The answer's depth stack. At the module element: 1 when its attributes are to be read (status
// attribute 0 and, with `name`, the expected name), after pushing; 0 otherwise (-18 or -10 set).
// Below it: 2 for a child (pushed), and -10 for anything deeper.
enum { REQ_MODULE = 1, REQ_CHILD = 2, REQ_DEEP = 3 };
int req_start_depth(req_packet &p, const char *name, const char *expected);
void req_end_depth(req_packet &p);
void req_start_packet(req_packet &p);  // before the request element is written

// An attribute as a decimal: sign and digits, saturated to 32 bits; `fallback` when absent.
int32_t req_attr_int(const xml_attr *attrs, const char *name, int32_t fallback);
bool req_attr_int_into(const xml_attr *attrs, const char *name, int32_t *out);
// An attribute text from EUC-JP into `size` bytes of Shift-JIS; empty when absent or failing.
void req_attr_text(const xml_attr *attrs, const char *name, char *dst, int size);

// Writes with bounded-print semantics at the end of what is written so far; `n` is the whole
// length needed. `attr` writes ` name="value"` with &, <, > and " escaped.
struct req_out {
  char *dst;
  int room;
  int n = 0;
  req_out(char *d, int r) : dst(d), room(r > 0 ? r : 0) {}
  void f(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void attr(const char *name, const char *value);
  void attr(const char *name, int32_t value);
  void open(xrpc_module_adt *mod, const char *method);
  int close();
};

// Registers one game module of the service "local".
int req_module_add(xrpc_module_adt *mod, const char *name, const xrpc_method *const *methods, int count);

template <class P>
P *req_as(xrpc_packet_adt *p) {
  return reinterpret_cast<P *>(p);
}

// The location thread's progress, for tests: attempts that failed, whether it registered, and
// whether it has finished.
struct req_locainfo_progress {
  int tries, registered, finished;
};
req_locainfo_progress req_locainfo_get_progress();
// The thread's step machine without the thread (tests): online switch, then steps until done.
int req_locainfo_run(int online);
void req_servmainte_set_check_state(int16_t state);  // tests
