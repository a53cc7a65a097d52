// The service directory: its two tables, the "services" module and the fetching machine.
#include "lud3lib/servdir.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lud3lib/crypt.h"
#include "lud3lib/httpac/strpack.h"
#include "lud3lib/ludnet3_local.h"
#include "lud3lib/ludtime.h"
#include "lud3lib/minstack.h"
#include "lud3lib/stdc.h"
#include "lud3lib/xrpc/xrpc.h"
#include "platform/zvk/zvk.h"

namespace {

// ---- the two tables ----
// The table with the higher generation is current (table 1 when equal); the other is written.
// A reader's hold is taken and then confirmed against the current table, so a writer never
// empties a table a reader is about to read.
struct dir_table {
  char *block;
  strpack pack;
  std::atomic<int> generation;
  std::atomic<int> holds;
};
dir_table g_tables[2];
std::atomic<bool> g_created{false};

int current_table() {
  return g_tables[0].generation.load() > g_tables[1].generation.load() ? 0 : 1;
}

// ---- the directory URL ----
char g_domain[32];

constexpr int kDefaultExpire = 259200;  // three days
constexpr int kMinRefresh = 180;
constexpr int kUrlMax = 63;

}  // namespace

extern "C" {

int servdir_create(int table_size) {
  if (g_created.load()) return 0;
  if (table_size <= 0) return -1;
  for (int i = 0; i < 2; i++) {
    g_tables[i].block = static_cast<char *>(zvk_stdc_malloc(size_t(table_size)));
    if (!g_tables[i].block) {
      zvk_stdc_free(g_tables[0].block);
      g_tables[0].block = nullptr;
      return -1;
    }
    strpack_init(&g_tables[i].pack, g_tables[i].block, table_size);
    g_tables[i].generation.store(i);
    g_tables[i].holds.store(0);
  }
  g_created.store(true);
  return 0;
}

const char *servdir_lookup(const char *name, int *slot) {
  *slot = -1;
  if (!name || !g_created.load()) return nullptr;
  int c;
  for (;;) {
    c = current_table();
    g_tables[c].holds.fetch_add(1);
    if (current_table() == c) break;
    g_tables[c].holds.fetch_sub(1);
  }
  const strpack *sp = &g_tables[c].pack;
  for (int i = 0; i + 1 < sp->count; i += 2) {
    if (!stdc_strcmp(strpack_get(sp, i), name)) {
      *slot = c;
      return strpack_get(sp, i + 1);
    }
  }
  g_tables[c].holds.fetch_sub(1);
  return nullptr;
}

void servdir_release(int slot) {
  if (slot == 0 || slot == 1) g_tables[slot].holds.fetch_sub(1);
}

int servdir_begin() {
  if (!g_created.load()) return -1;
  dir_table &w = g_tables[1 - current_table()];
  if (w.holds.load() > 0) return -1;
  strpack_reset(&w.pack);
  return 0;
}

int servdir_add(const char *name, const char *url) {
  if (!g_created.load()) return -1;
  dir_table &w = g_tables[1 - current_table()];
  if (w.holds.load() > 0) return -1;
  if (strpack_add(&w.pack, name, int(stdc_strlen(name))) < 0) return -1;
  if (strpack_add(&w.pack, url, int(stdc_strlen(url))) < 0) return -1;
  return 0;
}

int servdir_publish() {
  if (!g_created.load()) return -1;
  const int c = current_table();
  dir_table &w = g_tables[1 - c];
  if (w.holds.load() > 0) return -1;
  w.generation.store(g_tables[c].generation.load() + 1);
  return 0;
}

void servdir_set_domain(const char *domain) {
  stdc_strlcpy(g_domain, domain ? domain : "", sizeof g_domain);
}

int servdir_url(char *dst, int size) {
  // Where the directory is served: the host label (with the domain after a '.') and the port.
  const char *label = std::getenv("HB_LUDNET_DIRECTORY_HOST");
  if (!label || !*label) label = "directory";
  int port = 80;
  if (const char *p = std::getenv("HB_LUDNET_DIRECTORY_PORT"); p && *p) {
    port = std::atoi(p);
    if (port < 1 || port > 65535) port = 80;
  }
  char buf[kUrlMax + 2];
  int n = stdc_snprintf(buf, sizeof buf, "http://%s", label);
  if (n <= kUrlMax && g_domain[0]) n += stdc_snprintf(buf + n, sizeof buf - size_t(n), ".%s", g_domain);
  if (n <= kUrlMax && port != 80) n += stdc_snprintf(buf + n, sizeof buf - size_t(n), ":%d", port);
  if (n <= kUrlMax) n += stdc_snprintf(buf + n, sizeof buf - size_t(n), "/");
  if (n > kUrlMax) return -1;
  return int(stdc_strlcpy(dst, buf, size_t(size)));
}

}  // extern "C"

// ---- the module "services" ----
namespace {

struct services_packet {
  xrpc_packet_adt hdr;
  const char *model;
  int32_t expire;
  minstack depth;
};

services_packet *sp_of(xrpc_packet_adt *p) { return reinterpret_cast<services_packet *>(p); }

int svc_prepare(xrpc_packet_adt *p, va_list args) {
  services_packet *s = sp_of(p);
  s->model = va_arg(args, const char *);
  s->expire = kDefaultExpire;
  s->depth = 0;
  return servdir_begin();
}

int svc_build(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *p) {
  const services_packet *s = sp_of(p);
  const size_t r = size_t(room > 0 ? room : 0);
  int n = stdc_snprintf(dst, r, "<%s method=\"%s\"", xrpc_module_name(mod), "get");
  auto at = [&](int k) { return size_t(k) < r ? dst + k : nullptr; };
  auto left = [&](int k) { return size_t(k) < r ? r - size_t(k) : 0; };
  if (s->model) n += stdc_snprintf(at(n), left(n), " model=\"%s\"", s->model);
  n += stdc_snprintf(at(n), left(n), "/>");
  return n;
}

void svc_start(xml_parser *parser, const char *name, const xml_attr *attrs, xrpc_packet_adt *p) {
  services_packet *s = sp_of(p);
  const int level = xml_get_level(parser);
  if (level == 2) {
    if (xrpc_status_code(p) != 0) {
      xrpc_status_set(p, XRPC_ERR_STATUS);
      return;
    }
    if (const char *e = xml_attr_getvalue_byname(attrs, "expire"))
      s->expire = stdc_strtol(e, nullptr, 10);
    return;
  }
  if (level != 3 || stdc_strcmp(name, "item") != 0) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  const char *item = xml_attr_getvalue_byname(attrs, "name");
  const char *url = xml_attr_getvalue_byname(attrs, "url");
  if (!item || !url) {
    xrpc_status_set(p, XRPC_ERR_NO_URL);
    return;
  }
  if (servdir_add(item, url) < 0) xrpc_status_set(p, XRPC_ERR_TOO_BIG);
}

void svc_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  if (xml_get_level(parser) != 2) return;
  xrpc_status_set(p, servdir_publish() == 0 ? XRPC_OK : XRPC_ERR_TOO_BIG);
}

const xrpc_method_ops kServicesOps = {svc_prepare, svc_build, svc_start, svc_end, nullptr};
const xrpc_method kServicesGet = {"get", nullptr, nullptr, &kServicesOps};
const xrpc_method *const kServicesMethods[] = {&kServicesGet};
xrpc_module_adt g_services_module;

// ---- the directory machine ----
struct servdir_machine {
  sm_machine m;  // first: the engine's header
  zvk_time expiry;
  services_packet pkt;
  lud_timer refresh;
  ludnet3_instance *inst;
};

servdir_machine *dm_of(sm_machine *m) { return reinterpret_cast<servdir_machine *>(m); }

void fetch_done(xrpc_packet_adt *p) {
  ludnet3_signal(static_cast<ludnet3_instance *>(xrpc_packet_data(p)), 1u << SERVDIR_BIT_DONE);
}

// 'a', 'f': applies "services.get" to the directory URL and submits it. 0 sent, -1 not.
int dm_send(sm_machine *m) {
  servdir_machine *d = dm_of(m);
  char url[kUrlMax + 1];
  if (servdir_url(url, sizeof url) < 0) return -1;
  xrpc_packet_adt *chain = nullptr;
  xrpc_context *ctx = ludnet3_xrpc(d->inst);
  if (xrpc_apply(ctx, &chain, "services.get", url, &d->pkt.hdr, fetch_done, d->inst,
                 static_cast<const char *>(nullptr)) != 0)
    return -1;
  xrpc_submit(ctx, &chain);
  ludnet3_accept(d->inst, 1u << SERVDIR_BIT_UNUSED | 1u << SERVDIR_BIT_REFRESH, false);
  return 0;
}

// The answer of a fetch: 0 good (or a tolerated refresh failure), -1 failed.
int dm_result(servdir_machine *d, bool refresh) {
  ludtimer_remove(&d->inst->timers, &d->refresh);
  d->refresh.bits = 0;
  zvk_time now;
  zvk_time_get(&now);
  const int st = xrpc_packet_status(&d->pkt.hdr);
  bool failed = false;
  if (st == XRPC_OK) {
    d->expiry = ludtime_add(now, d->pkt.expire);
  } else if (!refresh) {
    failed = true;
    d->m.error = st == XRPC_ERR_STATUS ? xrpc_status_code(&d->pkt.hdr)
                 : st == XRPC_ERR_HTTP ? xrpc_packet_subcode(&d->pkt.hdr)
                                       : 0;
  } else {
    const int code = xrpc_status_code(&d->pkt.hdr);
    if (st == XRPC_ERR_STATUS && (code == 100 || code == 101 || code == 121)) {
      failed = true;
      d->m.error = code;
    } else if (ludtime_cmp(&now, &d->expiry) >= 0) {
      failed = true;
      d->m.error = 5000;
    }
  }
  if (!failed) {
    int wait = int32_t(d->expiry.sec - now.sec) / 2;
    if (wait < kMinRefresh) wait = kMinRefresh;
    d->refresh.deadline = ludtime_add(now, wait);
    d->refresh.bits = 1u << SERVDIR_BIT_REFRESH;
    ludtimer_insert(&d->inst->timers, &d->refresh);
  }
  ludnet3_accept(d->inst, 1u << SERVDIR_BIT_UNUSED | 1u << SERVDIR_BIT_REFRESH, true);
  return failed ? -1 : 0;
}

int dm_result_first(sm_machine *m) { return dm_result(dm_of(m), false); }
int dm_result_refresh(sm_machine *m) { return dm_result(dm_of(m), true); }

constexpr int PH_IDLE = 0, PH_FIRST = 1, PH_VALID = 2, PH_COUNT = 3;
constexpr int EV_COUNT = 4;  // start, unused, refresh timer, fetch done

const sm_state kStates[] = {
    // letter, phase, sub, set, clear, test, code, handler
    {'a', PH_FIRST, -1, 0, 0, SM_TEST_ZERO, -1, dm_send},
    {'f', -1, -1, 0, 0, SM_TEST_ZERO, -1, dm_send},
    {'c', PH_VALID, -1, 0, SM_FLAG_OUT_OF_SERVICE, SM_TEST_ZERO, SM_READY, dm_result_first},
    {'r', PH_VALID, -1, 0, SM_FLAG_OUT_OF_SERVICE, SM_TEST_ZERO, SM_READY, dm_result_refresh},
    {'x', PH_IDLE, -1, SM_FLAG_OUT_OF_SERVICE, 0, SM_TEST_ALWAYS, SM_FAILED, nullptr},
};

const char *const kChains[PH_COUNT * EV_COUNT] = {
    /* idle:  start, -, refresh, done */ "ax", "", "", "",
    /* first: start, -, refresh, done */ "", "", "", "cx",
    /* valid: start, -, refresh, done */ "", "", "fx", "rx",
};

}  // namespace

extern "C" {

int servdir_module_register() {
  return xrpc_module_add(&g_services_module, "services", kServicesMethods, 1, LUDCRYPT_ID);
}

sm_machine *servdir_machine_new(ludnet3_instance *head) {
  void *mem = zvk_stdc_malloc(sizeof(servdir_machine));
  if (!mem) return nullptr;
  auto *d = new (mem) servdir_machine();
  if (sm_setup(&d->m, kChains, EV_COUNT, PH_COUNT, kStates, int(sizeof kStates / sizeof kStates[0]),
               ludnet3_machine_result, head) != 0) {
    zvk_stdc_free(d);
    return nullptr;
  }
  sm_status_change(&d->m, 0, 0, 0, SM_FLAG_OUT_OF_SERVICE, 0x3f);
  d->inst = head;
  ludnet3_accept(head, 0xfu << SERVDIR_BIT_START, true);
  return &d->m;
}

void servdir_machine_event(sm_machine *m, int bit) {
  if (m && bit >= SERVDIR_BIT_START && bit <= SERVDIR_BIT_DONE) sm_run(m, bit - SERVDIR_BIT_START);
}

}  // extern "C"
