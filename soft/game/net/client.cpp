// The online client core: adapter scan, client start, the network thread and the service status.
#include "net/client.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ini.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/main_loop.h"
#include "core/sema.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "lud3mod/lud3mod.h"
#include "net/banner.h"
#include "net/client_local.h"
#include "net/keepalive.h"
#include "net/netinfo.h"
#include "net/requests.h"
#include "net/update.h"
#include "platform/os/clock.h"
#include "platform/os/sockets.h"

namespace {
constexpr const char *kServiceNames[] = {
    /*0*/ "posevent", /*1*/ nullptr, /*2*/ "numbering", /*3*/ "userdata",
    /*4*/ "userid",   /*5*/ "keepalive", /*6*/ "ntp",
};
constexpr int kServiceCount = sizeof kServiceNames / sizeof kServiceNames[0];
constexpr const char *kModelCode = "J42";
constexpr const char *kVersionDate = "20040113";
constexpr int kDomainMax = 31;  // what the library takes for the directory host
constexpr auto kCallbackWait = std::chrono::seconds(10);

char g_region[2], g_spec[2], g_revision[2];

struct status_guard {
  named_sema *s;
  status_guard() : s(net_client_get().status_lock) {
    if (s) sema_wait(s, kWaitInfinite);
  }
  ~status_guard() {
    if (s) sema_release(s, 1, nullptr);
  }
};

void net_create_locks() {
  net_client &c = net_client_get();
  if (!c.status_lock) c.status_lock = sema_create(1, 1, "HALBERN_LUDNET3_STATUS", nullptr);
  if (!c.resume_lock) c.resume_lock = sema_create(1, 1, "HALBERN_LUDNET3_RESUME", nullptr);
}

void take_snapshot() {
  net_client &c = net_client_get();
  std::lock_guard<std::mutex> l(c.snapshot_lock);
  std::memcpy(c.snapshot, cfg_get_network_options(), sizeof c.snapshot);
}

void net_status_callback(ludnet3_instance *, int) {
  net_client &c = net_client_get();
  std::lock_guard<std::mutex> l(c.callback_lock);
  c.callback_seen.store(1);
  c.callback_wake.notify_all();
}

// Waits for the library's status callback (cleared by the caller before the call that causes it).
void wait_callback() {
  net_client &c = net_client_get();
  std::unique_lock<std::mutex> l(c.callback_lock);
  const auto until = std::chrono::steady_clock::now() + kCallbackWait;
  while (!c.callback_seen.load() && !sys_get_exit_request() && std::chrono::steady_clock::now() < until)
    c.callback_wake.wait_for(l, std::chrono::milliseconds(50));
}

// Polls the services check until it is no longer pending; woken by the status callback.
int wait_services_check() {
  net_client &c = net_client_get();
  for (;;) {
    int r = net_services_check();
    if (r != 0 || sys_get_exit_request()) return r;
    std::unique_lock<std::mutex> l(c.callback_lock);
    c.callback_wake.wait_for(l, std::chrono::milliseconds(20));
  }
}

bool suspend_self() {
  net_client &c = net_client_get();
  net_set_busy(0);
  return c.park.park(c.thread.load());
}

int net_client_start() {
  net_client &c = net_client_get();
  if (c.fatal) {
    net_set_busy(0);
    return 1;
  }
  net_set_busy(1);
  if (!c.instance.load()) {
    ludnet3_option_set(0, 2);
    ludnet3_option_set(1, 2);
    ludnet3_option_set(3, 1);
    ludnet3_option_set(4, 1);
    ludnet3_option_set(5, 1);
    g_region[0] = machine_get_region_char();
    g_spec[0] = machine_get_spec_char();
    g_revision[0] = machine_get_revision_char();
    ludnet3_params &p = c.params;
    p = ludnet3_params{};
    p.srcid = c.machine_id_string;
    p.model[0] = kModelCode;
    p.model[1] = g_region;
    p.model[2] = g_spec;
    p.model[3] = g_revision;
    p.model[4] = kVersionDate;
    p.encoding = nullptr;
    p.coin_slots = 1;
    p.article_kinds = 3;
    p.payment_kinds = 3;
    p.nvram_area = 0;
    p.income_delay = 3;
    p.income_max = 10;
    p.reserved[0] = 86400;
    p.reserved[1] = 21600;
    p.status = net_status_callback;
    ludnet3_sicstr_make(c.software_id, sizeof c.software_id, kModelCode, g_region, g_spec, g_revision, kVersionDate);
    c.instance = ludnet3_new(nullptr, &p);
    if (!c.instance.load()) {
      sys_log("online client: no client instance; a resume tries again\n");
      net_set_busy(0);
      return -1;
    }
    upd_set_client(ludnet3_xrpc(c.instance.load()), c.software_id);
  }
  // Modules go in before the start: the first request may follow it at once.
  if (!c.modules_added.exchange(1)) {
    req_persorank_register();
    req_stgtarget_register();
    req_locainfo_register();
    req_eventschdl_register();
    req_servmainte_register();
    ludnet3_numbering_add();
    ludnet3_userdata_add();
    ludnet3_package_add();
  }
  if (!c.lib_started) {
    c.callback_seen = 0;
    if (ludnet3_start(c.instance.load()) != 0) {
      sys_log("online client: the client instance cannot start; a resume tries again\n");
      net_set_busy(0);
      return -1;
    }
    c.lib_started = 1;
    wait_callback();
  }
  os_sleep_ms(0);
  net_set_busy(0);
  return 0;
}

void net_resume_cycle() {
  net_client &c = net_client_get();
  if (!c.instance.load() || !c.lib_started) {
    net_client_start();  // a start that failed before: the resume retries it
    return;
  }
  c.callback_seen = 0;
  ludnet3_resume(c.instance.load());
  wait_callback();
}

void net_refresh_netinfo() {
  net_client &c = net_client_get();
  network_info n = netinfo_get();
  n.source = 0;
  if (c.chosen_adapter >= 0) {
    const os_adapter &a = c.adapters[c.chosen_adapter];
    ipv4_set_u32(&n.addr[kNetOwnIp], a.address);
    std::memcpy(n.mac, a.mac, 6);
  }
  if (c.chosen_info >= 0) {
    const os_adapter &a = c.adapters[c.chosen_info];
    ipv4_set_u32(&n.addr[kNetMask], a.mask);
    ipv4_set_u32(&n.addr[kNetGateway], a.gateway);
    ipv4_set_u32(&n.addr[kNetDhcp], a.dhcp_server);
  }
  std::snprintf(n.domain, sizeof n.domain, "%s", c.domain);
  ipv4_set_bytes(&n.addr[kNetDns], c.dns_server);
  char url[374], host[32];
  uint32_t ntp = 0;
  if (net_get_service_url(url, 256, 6) != 0 || url_get_host(host, sizeof host, url) != 0 || !os_host_ipv4(host, &ntp)) {
    const uint8_t local[4] = {127, 0, 0, 1};
    std::memcpy(&ntp, local, 4);
  }
  ipv4_set_u32(&n.addr[kNetNtp], ntp);
  if (net_get_service_url(url, sizeof url, 5) == 0) {
    keepalive_url k;
    k.pa = n.addr[kNetKaPa], k.ga = n.addr[kNetKaGa], k.host = n.addr[kNetKaHost];
    k.t1 = n.t1, k.t2 = n.t2, k.rt = n.rt;
    keepalive_url_parse(&k, url);
    n.addr[kNetKaPa] = k.pa, n.addr[kNetKaGa] = k.ga, n.addr[kNetKaHost] = k.host;
    n.t1 = k.t1, n.t2 = k.t2, n.rt = k.rt;
  }
  netinfo_put(n);
}

// The main loop copies the posted bytes into the live block and saves them.
void net_store_netinfo() {
  net_client &c = net_client_get();
  net_refresh_netinfo();
  netinfo_to_settings(netinfo_get(), c.domain, c.network_options_copy);
  cfg_post_network_options(c.network_options_copy);
}

void net_thread_main() {
  net_client &c = net_client_get();
  while (c.fatal)
    if (!suspend_self()) return;
  while (net_get_init_state() != 1) {
    if (!suspend_self()) return;
    net_scan_adapters();
    if (c.fatal) return net_thread_main();
  }
  c.started = 1;
  int check = 0;
  do {
    net_client_start();
    check = wait_services_check();
  } while (check == 1 && !c.instance.load() && !sys_get_exit_request());
  while (check != 1) {
    if (check == 2002) c.connected = 0;
    if (!suspend_self()) return;
    net_resume_cycle();
    check = wait_services_check();
    if (sys_get_exit_request()) return;
  }
  c.started = 1;
  c.connected = 1;
  sys_log("online client: connected\n");
  net_store_netinfo();
  keepalive_load_targets();
  while (suspend_self()) net_resume_cycle();
}

int net_thread_entry(worker_thread *self) {
  net_client &c = net_client_get();
  c.thread = self;
  net_scan_adapters();
  keepalive_init(self);
  keepalive_create_thread();
  net_thread_main();
  net_set_busy(0);
  thread_mark_finished(self);
  return 0;
}
}  // namespace

net_client &net_client_get() {
  static net_client c;
  return c;
}

const char *net_service_name(int k) { return k >= 0 && k < kServiceCount ? kServiceNames[k] : nullptr; }

bool net_build_machine_id_string(const uint8_t *machine_id, bool id_missing, const uint8_t *mac, char out[21]) {
  out[0] = '\0';
  if (!id_missing) {
    for (int i = 0; i < 10; ++i) std::snprintf(out + 2 * i, 3, "%02X", machine_id[i]);
    return true;
  }
  if (!mac) return false;
  std::snprintf(out, 21, "0100%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return true;
}

void net_scan_adapters() {
  net_client &c = net_client_get();
  std::memset(c.domain, 0, sizeof c.domain);
  std::memset(c.dns_suffixes, 0, sizeof c.dns_suffixes);
  net_set_init_state(1);
  c.started = 0;
  c.connected = 0;
  netinfo_set_source(1);
  {
    std::lock_guard<std::mutex> l(c.snapshot_lock);
    std::memcpy(c.network_options_copy, c.snapshot, sizeof c.network_options_copy);
  }
  netinfo_from_settings(c.network_options_copy);
  std::string problems;
  c.adapter_count = os_adapter_query(c.adapters, kOsAdaptersMax, &problems);
  if (!problems.empty()) sys_log("online client: adapter records:\n%s", problems.c_str());
  if (c.adapter_count < 0) {
    sys_log("online client: the adapter query failed\n");
    c.adapter_count = 0;
    c.fatal = 1;
    return;
  }
  c.chosen_adapter = c.chosen_info = -1;
  c.adapter_found = 0;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  uint32_t lo;
  std::memcpy(&lo, loopback, 4);
  auto usable = [&](const os_adapter &a) { return a.address != 0 && a.address != lo; };
  int k = 0;
  for (int i = 0; i < c.adapter_count && k < kNetSuffixes; ++i)
    if (usable(c.adapters[i])) std::snprintf(c.dns_suffixes[k++], 64, "%s", c.adapters[i].dns_suffix);
  k = 0;
  for (int i = 0; i < c.adapter_count && k < kNetSuffixes; ++i) {
    const os_adapter &a = c.adapters[i];
    if (!usable(a)) continue;
    const int suffix = k++;
    if (!a.dhcp_enabled || a.dns_count < 1) continue;
    c.chosen_adapter = i;
    std::memcpy(c.domain, c.dns_suffixes[suffix], sizeof c.domain);
    std::memcpy(c.dns_server, &a.dns[0], 4);
    c.adapter_found = 1;
    int found = -1;
    for (int j = 0; j < c.adapter_count && j < 5; ++j)
      if (c.adapters[j].dhcp_enabled && c.adapters[j].index == a.index) found = j;
    if (found >= 0) {
      c.chosen_info = found;
      break;
    }
  }
  uint8_t id[kMachineIdSize];
  const bool missing = machine_get_id(id) != 0;
  const uint8_t *mac = c.chosen_adapter >= 0 ? c.adapters[c.chosen_adapter].mac : nullptr;
  if (!net_build_machine_id_string(id, missing, mac, c.machine_id_string)) {
    sys_log("online client: no machine id and no adapter for the machine-id string\n");
    c.fatal = 1;
    return;
  }
  if (c.chosen_adapter < 0) {
    sys_log("online client: no DHCP adapter with a DNS server\n");
    net_set_init_state(2000);
    return;
  }
  // The library cannot take a longer suffix for the directory host; the service stays reachable
  // without it.
  const char *domain = c.domain;
  if (std::strlen(c.domain) > static_cast<size_t>(kDomainMax)) {
    sys_log("online client: DNS suffix \"%s\" is longer than %d characters; the directory host goes without it\n",
            c.domain, kDomainMax);
    domain = "";
  }
  static std::atomic<int> initialised{0};
  if (!initialised.exchange(1) && ludnet3_init(c.dns_server, domain, 0) == -1) {
    sys_log("online client: the online library did not start\n");
    c.fatal = 1;
  }
}

int net_read_develop_client() {
  int v = ini_get_int("DEVELOP_CLIENT");
  net_client_get().develop_client = (v != kIniAbsent && v != 0) ? 1 : 0;
  return v;
}

void net_create_thread() {
  net_client &c = net_client_get();
  net_create_locks();
  if (c.thread.load()) return;
  if (machine_is_region_j_or_a() || cfg_is_online_enabled()) {
    worker_thread *t = thread_create(net_thread_entry, "HBNET LUDNET3 TMP", 5);
    c.thread = t;
  }
}

void net_start_thread() {
  net_client &c = net_client_get();
  worker_thread *t = c.thread.load();
  if (!t || !machine_is_region_j_or_a() || !cfg_is_online_enabled()) return;
  take_snapshot();
  net_set_busy(1);
  t->start();
}

int net_get_boot_status() {
  switch (net_get_status(0)) {
    case 1: return 0;
    case 101:
    case -101: return 2000;
    default: return 1;
  }
}

void net_resume_thread() {
  net_client &c = net_client_get();
  worker_thread *t = c.thread.load();
  if (!t || !t->handle) return;
  take_snapshot();
  c.park.unpark(t);
}

int net_get_status(int k) {
  net_client &c = net_client_get();
  status_guard g;
  if (c.busy) return 1;
  if (k != 0) return net_check_service_url(k);
  if (c.fatal) return -101;
  if (!c.started || c.init_state.load() == 2000) return 101;
  const size_t id = strnlen(c.software_id, sizeof c.software_id);
  if (id == 0 || id > 20) return 102;
  if (c.init_state.load() != 1) return 103;
  if (!c.instance.load()) return 104;
  if (!c.connected) return 12;
  if (net_get_maintenance()) return 11;
  return 0;
}

int net_check_service_url(int k) {
  const char *name = net_service_name(k);
  if (!name || ludnet3_url_get(nullptr, 0, name) < 0) return 502;
  return 0;
}

int net_services_check() {
  net_client &c = net_client_get();
  int error = 0;
  const int r = ludnet3_services_check(c.instance.load(), &error);
  switch (r) {
    case 0:
      c.service_error = 0;
      return 1;
    case 1:
    case 2:
      c.service_error = error;
      return 2002;
    case 4: return 0;
    default: return 911;
  }
}

bool net_is_connected() { return net_client_get().connected.load() == 1; }
int net_get_service_error() { return net_client_get().service_error.load(); }

void net_set_init_state(int32_t v) {
  status_guard g;
  net_client_get().init_state = v;
}

int32_t net_get_init_state() {
  status_guard g;
  return net_client_get().init_state.load();
}

void net_set_busy(int b) {
  status_guard g;
  net_client_get().busy = b ? 1 : 0;
}

ludnet3_instance *net_get_instance() { return net_client_get().instance.load(); }
const char *net_get_sicstr() { return net_client_get().software_id; }
const char *net_get_machine_id_string() { return net_client_get().machine_id_string; }
const os_adapter *net_get_adapter_addresses(int *count) {
  if (count) *count = net_client_get().adapter_count;
  return net_client_get().adapters;
}
int net_is_develop_client() { return net_client_get().develop_client.load(); }

int net_get_url(char *dest, int size, const char *name) {
  return ludnet3_url_get(dest, size, name ? name : "local") < 0 ? -1 : 0;
}

int net_get_service_url(char *dest, int size, int k) {
  const char *name = net_service_name(k);
  return name ? net_get_url(dest, size, name) : -1;
}

int net_show_last_error(int show) {
  const int e = errno;
  if (show) sys_log("[message box, information] %s\n", std::strerror(e));
  return e;
}
