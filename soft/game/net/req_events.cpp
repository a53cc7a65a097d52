// "EventSchdl" (the event schedule) and "ServMainte" (server maintenance), asked by the attract
// cycle.
#include <string_view>

#include "net/req_local.h"
#include "net/requests.h"

namespace {

// Asks the server for the event schedule and for the maintenance flag, each through a module with
// one "get" method, a static packet and a state of its own. A getter checks the state and sends,
// the routines in the method's ops table fill the packet, and the matching poller hands out the
// result. req_servmainte_check drives the maintenance request one step per call and passes the
// answer to net_set_maintenance.
constexpr req_timeouts kTimeouts = {30, 20, 20};

struct events_args {
  // The caller's array, written directly while the answer is parsed, so it must stay valid until
  // the poll no longer returns 0.
  event_entry *events;
  int32_t max;
};

struct events_packet {
  req_packet base;
  events_args args;
  int32_t count;   // events stored
  int32_t listed;  // the answer's "count" (kept, not used)
};

struct mainte_packet {
  req_packet base;
  int32_t mainte;
};

req_state g_events_state, g_mainte_state;
events_packet g_events;
mainte_packet g_mainte;
xrpc_module_adt g_events_module, g_mainte_module;
// Step of req_servmainte_check: 0 send, 1 poll, 2 set the flag, 3 clear it, 4 report the end.
int16_t g_check_state = 0;

int events_prepare(xrpc_packet_adt *pkt, va_list ap) {
  auto *k = req_as<events_packet>(pkt);
  const auto *a = va_arg(ap, const events_args *);
  if (!a || !a->events || a->max <= 0) return -1;
  // Copied by value because the block is a local of req_eventschdl_get and is gone once that
  // returns.
  k->args = *a;
  k->count = 0;
  return 0;
}

int events_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<events_packet>(pkt);
  req_start_packet(k->base);
  k->count = 0;
  k->listed = 0;
  req_out o(dst, room);
  o.open(mod, "get");
  return o.close();
}

void events_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<events_packet>(pkt);
  switch (req_start_depth(k->base, name, nullptr)) {
    case 1:
      k->listed = req_attr_int(attrs, "count", 0);
      break;
    case 2:
      // Events beyond max are dropped: with max 2, a third one is not stored. The answer's own
      // "count" plays no part in this limit.
      if (std::string_view(name) == "event" && k->count < k->args.max) {
        event_entry &e = k->args.events[k->count++];
        // A missing attribute leaves the caller's value in the entry, so the array should be set
        // up before the request.
        req_attr_int_into(attrs, "dc", &e.dc);
        req_attr_int_into(attrs, "rs", &e.rs);
      }
      break;
  }
}

void base_end(xml_parser *, const char *, xrpc_packet_adt *pkt) {
  // Serves both modules, since it touches only the req_packet at the start of either packet.
  req_end_depth(*req_as<req_packet>(pkt));
}

int mainte_prepare(xrpc_packet_adt *pkt, va_list) {
  req_as<mainte_packet>(pkt)->mainte = 0;
  return 0;
}

int mainte_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *pkt) {
  auto *k = req_as<mainte_packet>(pkt);
  req_start_packet(k->base);
  k->mainte = 0;
  req_out o(dst, room);
  o.open(mod, "get");
  return o.close();
}

void mainte_start(xml_parser *, const char *name, const xml_attr *attrs, xrpc_packet_adt *pkt) {
  auto *k = req_as<mainte_packet>(pkt);
  if (req_start_depth(k->base, name, nullptr) == 1) k->mainte = req_attr_int(attrs, "mainte", 0);
}

const xrpc_method_ops kEventsOps = {events_prepare, events_build, events_start, base_end, nullptr};
const xrpc_method kEventsGet = {"get", "local", "EventSchdl", &kEventsOps};
const xrpc_method *const kEventsMethods[] = {&kEventsGet};
const xrpc_method_ops kMainteOps = {mainte_prepare, mainte_build, mainte_start, base_end, nullptr};
const xrpc_method kMainteGet = {"get", "local", "ServMainte", &kMainteOps};
const xrpc_method *const kMainteMethods[] = {&kMainteGet};

}  // namespace

int req_eventschdl_register() { return req_module_add(&g_events_module, "EventSchdl", kEventsMethods, 1); }
int req_servmainte_register() { return req_module_add(&g_mainte_module, "ServMainte", kMainteMethods, 1); }

int req_eventschdl_get(event_entry *events, int max) {
  if (int r = req_check_ready(g_events_state); r != 0) return r;
  if (!events || max <= 0) return -10;
  events_args a = {events, max};
  return req_send_one(g_events_state, g_events.base, "EventSchdl.get", kTimeouts, -1, nullptr, &a);
}

int req_eventschdl_get_poll(int *count) {
  const int r = req_poll(g_events_state);
  // The count is also given for failures other than -1, so a caller must see 1 before taking the
  // events as a complete answer.
  if (r != 0 && r != -1 && count) *count = g_events.count;
  return r;
}

int req_servmainte_get() {
  // Status 11 is let through here, unlike for the event schedule; without that, this request would
  // be refused with -501 under that status.
  if (int r = req_check_ready(g_mainte_state, true); r != 0) return r;
  return req_send_one(g_mainte_state, g_mainte.base, "ServMainte.get", kTimeouts, -1, nullptr, nullptr);
}

int req_servmainte_get_poll(int *mainte) {
  const int r = req_poll(g_mainte_state);
  if (r == 1 && mainte) *mainte = g_mainte.mainte;
  return r;
}

// Returns 0 while steps remain, 1 at the end and -1 when the send is refused. With the answer
// ready at the first poll, four calls are needed: send, poll, set or clear the flag, report.
int req_servmainte_check() {
  switch (g_check_state) {
    case 0:
      // The step stays 0 on a refusal, so the next call tries again.
      if (req_servmainte_get() != 0) return -1;
      g_check_state = 1;
      return 0;
    case 1: {
      int mainte = 0;
      const int r = req_servmainte_get_poll(&mainte);
      if (r == 0) return 0;
      // Only a successful answer with mainte 1 leads to setting the flag; a failed request or
      // another value clears it.
      g_check_state = r == 1 && mainte == 1 ? 2 : 3;
      return 0;
    }
    case 2:
      net_set_maintenance(1);
      g_check_state = 4;
      return 0;
    case 3:
      net_set_maintenance(0);
      g_check_state = 4;
      return 0;
    case 4:
      g_check_state = 0;
      return 1;
    default:
      g_check_state = 0;
      return -1;
  }
}

// Tests: the maintenance check's state word.
void req_servmainte_set_check_state(int16_t state) { g_check_state = state; }
