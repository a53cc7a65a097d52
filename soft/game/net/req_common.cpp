// The shared pattern of the game's requests and the attribute helpers.
#include <cstring>

#include "lud3lib/ludnet3.h"
#include "lud3lib/stdc.h"
#include "net/req_local.h"
#include "net/requests.h"

// Carries a game module's request from sender to poller and supplies the helpers that write its
// XML and read the answer. A sender calls req_check_ready and then req_send_one, which ties the
// packet to its req_state, marks it busy and submits it. req_done stores the packet's status and
// clears busy, and req_poll turns the two into the caller's answer. While the answer is parsed,
// req_start_depth and req_end_depth track the nesting and set the packet's status.
int req_check_ready(req_state &s, bool allow_maintenance) {
  const int status = net_get_status(0);
  if (status != 0 && !(allow_maintenance && status == 11)) {
    s.result.store(-501);
    return -501;
  }
  if (s.busy.load(std::memory_order_acquire)) return -501;
  return 0;
}

namespace {
const req_rpc_hooks *g_hooks = nullptr;
}

void req_set_rpc_hooks(const req_rpc_hooks *hooks) { g_hooks = hooks; }
const char *req_url() { return g_hooks ? g_hooks->url : nullptr; }

void req_submit(xrpc_context *ctx, xrpc_packet_adt **chain) {
  if (g_hooks) g_hooks->submit(ctx, chain);
  else xrpc_submit(ctx, chain);
}

xrpc_context *req_context(const req_timeouts &t) {
  xrpc_context *ctx = g_hooks ? g_hooks->ctx : ludnet3_xrpc(net_get_instance());
  return xrpc_set_timeout_once(ctx, t.connect, t.send, t.recv);
}

void req_done(xrpc_packet_adt *pkt) {
  // The cast relies on hdr being the first member of req_packet, and on the module packets having
  // their req_packet first.
  req_packet *p = req_as<req_packet>(pkt);
  p->state->result.store(xrpc_packet_status(pkt));
  p->state->busy.store(0, std::memory_order_release);
}

int req_send_one(req_state &s, req_packet &p, const char *method, const req_timeouts &t, int refused,
                 const char *sicstr, void *block) {
  xrpc_context *ctx = req_context(t);
  p.state = &s;
  xrpc_packet_adt *chain = nullptr;
  const int r = !ctx ? -1
                : sicstr ? xrpc_apply(ctx, &chain, method, req_url(), &p.hdr, req_done, &p, sicstr, block)
                         : xrpc_apply(ctx, &chain, method, req_url(), &p.hdr, req_done, &p, block);
  if (r != 0) {
    // busy is still 0 here, so the next req_poll reports this refusal at once.
    s.result.store(refused);
    return -10;
  }
  // Set before the submit because the done callback may run at any moment after it; set later, it
  // could overwrite the callback's 0 and the poller would wait forever.
  s.busy.store(1, std::memory_order_release);
  req_submit(ctx, &chain);
  return 0;
}

int req_poll(const req_state &s) {
  if (s.busy.load(std::memory_order_acquire)) return 0;
  const int32_t r = s.result.load();
  if (r == -1) return -1;
  // Positive statuses are negated, 5 to -5, so that 1 can only mean success.
  if (r != 0) return r < 0 ? r : -r;
  return 1;
}

void req_start_packet(req_packet &p) {
  minstack_clr(&p.depth);
  p.bad = false;
}

// For a module element holding a child that holds another element, the three calls return 1, 2 and
// -10.
int req_start_depth(req_packet &p, const char *name, const char *expected) {
  switch (minstack_peek(&p.depth)) {
    case 0:
      if (xrpc_status_code(&p.hdr) != 0) {
        xrpc_status_set(&p.hdr, XRPC_ERR_STATUS);
        p.bad = true;
        return 0;
      }
      if (expected && std::strcmp(name, expected) != 0) {
        xrpc_status_set(&p.hdr, XRPC_ERR_NO_URL);
        p.bad = true;
        return 0;
      }
      minstack_push(&p.depth, REQ_MODULE);
      return 1;
    case REQ_MODULE:
      minstack_push(&p.depth, REQ_CHILD);
      return 2;
    default:
      minstack_push(&p.depth, REQ_DEEP);  // keeps the pops paired
      if (!p.bad) xrpc_status_set(&p.hdr, XRPC_ERR_NO_URL);  // the first failure stays
      p.bad = true;
      return -10;
  }
}

void req_end_depth(req_packet &p) {
  // Only the close of the module element itself sets XRPC_OK; closing a child pops REQ_CHILD and
  // leaves the status alone.
  if (minstack_pop(&p.depth) == REQ_MODULE && !p.bad) xrpc_status_set(&p.hdr, XRPC_OK);
}

namespace {

// atoi's reading with saturation in place of overflow.
int32_t saturating_decimal(const char *s) {
  while (*s == ' ' || *s == '\t') s++;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    // Held at 2147483648, one above INT32_MAX, so that the negated value still reaches INT32_MIN
    // and the next multiplication cannot overflow 64 bits. "99999999999" gives 2147483647, the
    // same with a minus sign -2147483648.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (neg) return int32_t(-v);
  return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

}  // namespace

bool req_attr_int_into(const xml_attr *attrs, const char *name, int32_t *out) {
  const char *v = xml_attr_getvalue_byname(attrs, name);
  if (!v) return false;
  *out = saturating_decimal(v);
  return true;
}

int32_t req_attr_int(const xml_attr *attrs, const char *name, int32_t fallback) {
  // Writes into the parameter itself, so an absent attribute returns the fallback untouched. An
  // attribute that is present but has no digits gives 0, not the fallback.
  req_attr_int_into(attrs, name, &fallback);
  return fallback;
}

void req_attr_text(const xml_attr *attrs, const char *name, char *dst, int size) {
  const char *v = xml_attr_getvalue_byname(attrs, name);
  if (!v || euc_to_sjis(dst, size, v) != 0) {
    if (size > 0) dst[0] = 0;
  }
}

void req_out::f(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Once n reaches room nothing more is written and only the length is measured, so n goes on
  // counting what the whole text needs.
  const int k = stdc_vsnprintf(n < room ? dst + n : nullptr, n < room ? size_t(room - n) : 0, fmt, ap);
  va_end(ap);
  if (k > 0) n += k;
}

void req_out::attr(const char *name, const char *value) {
  f(" %s=\"", name);
  for (const char *c = value; *c; c++) {
    switch (*c) {
      case '&': f("&amp;"); break;
      case '<': f("&lt;"); break;
      case '>': f("&gt;"); break;
      case '"': f("&quot;"); break;
      default:
        // One byte is kept for the terminator. n grows even when the character does not fit, so
        // the total stays right.
        if (n < room - 1) {
          dst[n] = *c;
          dst[n + 1] = 0;
        }
        n++;
    }
  }
  f("\"");
}

void req_out::attr(const char *name, int32_t value) { f(" %s=\"%d\"", name, int(value)); }

void req_out::open(xrpc_module_adt *mod, const char *method) {
  f("<%s method=\"%s\"", xrpc_module_name(mod), method);
}

int req_out::close() {
  f("/>");
  // A result of room or more means that the text was cut.
  return n;
}

int req_module_add(xrpc_module_adt *mod, const char *name, const xrpc_method *const *methods, int count) {
  return xrpc_module_add(mod, name, methods, count, 0);
}
