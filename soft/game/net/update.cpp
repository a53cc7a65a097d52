// The online data update's context, its status and decision words, the "ONLINE UPDATE" thread
// and its step machines: the package list, the CD scan, the download and the install.
//
// Threads: the boot thread calls the upd_* interface; everything else runs on the update thread.
// The status word and busy byte are exchanged under "HALBERN_LUDNET3_NETPATCH_STAT", the decision
// word and the source flags under "HALBERN_LUDNET3_NETPATCH_SIGN". The package.list callback runs
// on the RPC layer's thread and writes only the request's result and busy words.
#include "net/update.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/sema.h"
#include "core/thread_table.h"
#include "lud3lib/httpac/httpac.h"
#include "lud3lib/xrpc/xrpc.h"
#include "lud3mod/lud3mod.h"
#include "net/client.h"
#include "net/update_local.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "platform/os/folders.h"
#include "platform/os/settings.h"

namespace {

constexpr const char *kUpdateRoot = "E:/J42/hb_update/";
constexpr const char *kCabinetList = "E:/J42/J42_latest.flst";
constexpr const char *kCdMarker = "np_cdrom_boot.hbnp";
constexpr int kListItems = 20;
constexpr int kPageRows = 25;
constexpr int kMaxDownloadTries = 1000;
constexpr int kMaxInstallTries = 3;

// The levels of the top machine.
enum top_level : uint16_t {
  kTopStart = 0,      // sources cleared, busy
  kTopServerList,     // the package-list machine (skipped on a CD boot)
  kTopCdScan,         // looks on the CD, then status 2
  kTopDecision,       // waits for the boot's decision
  kTopCdCopy,         // copies the CD package into the work folder
  kTopChooseRow,      // takes the next listed package
  kTopDownload,       // downloads it (back-off and a time budget between tries)
  kTopInstall,        // verifies and unpacks it, moves it into its folder
  kTopNextPackage,    // the next listed package, or on to the list
  kTopListStart,
  kTopListStatus,     // status 5
  kTopWriteList,      // the new file list, copied over the cabinet list
  kTopDone,           // status 7
  kTopEnd,            // decision cleared; the thread ends with 1
  kTopIdle,
  kTopFailed,         // the thread ends with -1
};

struct listed_package {
  std::string url;
  int64_t size;
  std::string md5;  // lower-case hex, "" when the service gave no MD5
};

struct update_context {
  uint16_t level[3] = {};
  uint8_t cd_boot = 0;
  int32_t sources = 0;
  std::vector<listed_package> listed;  // the usable rows of the package list
  std::vector<listed_package> rows;    // the current page of them
  uint8_t more_pages = 0;
  listed_package chosen;
  int32_t total_rows = 0, rows_left = 0, row = 0;
  int32_t tries = 0;
  std::string package_name;
  std::string package_path;  // host path of the work copy
  std::string cd_package_path, cd_package_url;
  // Rows of every package installed in this run, in install order (full game paths).
  std::vector<std::string> installed_rows;
  upd_unpack_job job;  // the install in progress
  std::string last_package_name;
  bool init_failed = false;
  // Retry pacing on the program clock.
  uint32_t next_try_ms = 0;
  uint32_t backoff_ms = 0;
  uint32_t budget_end_ms = 0;
  bool budget_started = false;
};

named_sema g_stat_rec{}, g_sign_rec{};
named_sema *g_stat = nullptr, *g_sign = nullptr;
std::atomic<int32_t> g_status{0};
std::atomic<uint8_t> g_busy{0};
std::atomic<int32_t> g_decision{0};
std::atomic<int32_t> g_sources{0};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_thread_done{true};
worker_thread *g_thread = nullptr;
update_context g_ctx;

// Paths (game paths; host forms beside).
std::string g_work, g_work_host, g_root_host, g_cd_folder;

// The online client as the update sees it: its RPC context and software id, given by the client
// once its instance exists (the client's thread), read by the update's thread.
std::mutex g_client_lock;
xrpc_context *g_rpc = nullptr;
std::string g_software_id = "J42";
std::string g_list_software_id;  // the request's copy: the packet reads it until it completes

// The package.list request.
package_item g_items[kListItems];
package_list_packet g_list_packet;
std::atomic<int32_t> g_list_busy{0};
std::atomic<int32_t> g_list_result{0};

void lock(named_sema *s) {
  if (s) sema_wait(s, kWaitInfinite);
}
void unlock(named_sema *s) {
  if (s) sema_release(s, 1, nullptr);
}

void set_level(int k, uint16_t v) {
  g_ctx.level[k] = v;
  for (int i = k + 1; i < 3; i++) g_ctx.level[i] = 0;
}
void advance_level(int k) { set_level(k, static_cast<uint16_t>(g_ctx.level[k] + 1)); }

std::vector<int> g_trace;  // under the status lock

void upd_set_status(int value) {
  lock(g_stat);
  if (g_status.load() > -101) {
    if (g_trace.empty() || g_trace.back() != value) g_trace.push_back(value);
    g_status.store(value);
  } else if (value != g_status.load()) {
    sys_log("update: status %d kept over %d\n", g_status.load(), value);
  }
  unlock(g_stat);
}
void upd_set_busy(int b) {
  lock(g_stat);
  g_busy.store(static_cast<uint8_t>(b));
  unlock(g_stat);
}
int upd_get_decision() {
  lock(g_sign);
  int d = g_decision.load();
  unlock(g_sign);
  return d;
}
void publish_sources() {
  lock(g_sign);
  g_sources.store(g_ctx.sources);
  unlock(g_sign);
}


std::string last_component(const std::string &url) {
  size_t cut = url.rfind('/');
  return cut == std::string::npos ? url : url.substr(cut + 1);
}

std::string package_folder_of(const std::string &name) { return std::string(kUpdateRoot) + name + "/"; }

int budget_seconds() { return os_setting_int("HB_UPDATE_BUDGET_S", 600, 1, 86400); }
bool refuse_unverified() { return os_setting_int("HB_UPDATE_REQUIRE_SUM", 0, 0, 1) != 0; }

bool budget_passed() { return g_ctx.budget_started && static_cast<int32_t>(os_ms() - g_ctx.budget_end_ms) >= 0; }

void start_budget() {
  if (g_ctx.budget_started) return;
  g_ctx.budget_started = true;
  g_ctx.budget_end_ms = os_ms() + static_cast<uint32_t>(budget_seconds()) * 1000u;
}

// Waits before the next try: 1 s, doubling up to 60 s.
void back_off() {
  g_ctx.backoff_ms = g_ctx.backoff_ms == 0 ? 1000 : std::min<uint32_t>(g_ctx.backoff_ms * 2, 60000);
  g_ctx.next_try_ms = os_ms() + g_ctx.backoff_ms;
}

// ---- package.list ----

void on_list_done(xrpc_packet_adt *pkt) {
  g_list_result.store(xrpc_packet_status(pkt));
  g_list_busy.store(0);
}

int upd_send_package_list() {
  std::memset(g_items, 0, sizeof g_items);
  std::memset(&g_list_packet, 0, sizeof g_list_packet);
  g_list_result.store(0);
  xrpc_context *rpc;
  {
    std::lock_guard<std::mutex> l(g_client_lock);
    rpc = g_rpc;
    g_list_software_id = g_software_id;
  }
  if (!rpc || net_get_status(0) != 0) {
    g_list_result.store(-501);
    return -501;
  }
  xrpc_set_timeout_once(rpc, 60, 60, 60);
  xrpc_packet_adt *chain = nullptr;
  g_list_busy.store(1);
  if (xrpc_apply(rpc, &chain, "package.list", nullptr, &g_list_packet.hdr, on_list_done, &g_list_packet,
                 g_list_software_id.c_str(), "auto", g_items, kListItems) != 0) {
    g_list_busy.store(0);
    g_list_result.store(-1);
    return -1;
  }
  xrpc_submit(rpc, &chain);
  return 0;
}

int upd_poll_package_list() {
  if (g_list_busy.load()) return 0;
  return g_list_result.load() != 0 ? -1 : 1;
}

// The usable rows of the answer: a safe package name and a size the update takes.
void take_listed_rows() {
  g_ctx.listed.clear();
  const int n = std::min<int>(g_list_packet.count, kListItems);
  for (int i = 0; i < n; i++) {
    const package_item &it = g_items[i];
    const std::string url(it.url, strnlen(it.url, sizeof it.url));
    const std::string sumtype(it.sumtype, strnlen(it.sumtype, sizeof it.sumtype));
    const std::string sum(it.sum, strnlen(it.sum, sizeof it.sum));
    sys_log("update: listed %s (%d bytes, sum type \"%s\")\n", url.c_str(), it.size, sumtype.c_str());
    if (upd_package_name(last_component(url)).empty() || url.rfind("http://", 0) != 0) {
      sys_log("update: row %d skipped: \"%s\" names no usable package\n", i, url.c_str());
      continue;
    }
    if (it.size <= 0 || it.size > kUpdMaxPackageBytes) {
      sys_log("update: row %d skipped: size %d\n", i, it.size);
      continue;
    }
    listed_package p{url, it.size, {}};
    if (sumtype == "md5") {
      bool hex = sum.size() == 32;
      for (char c : sum) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      if (!hex) {
        sys_log("update: row %d skipped: md5 \"%s\" is not 32 hex digits\n", i, sum.c_str());
        continue;
      }
      for (char c : sum) p.md5 += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!sumtype.empty()) {
      sys_log("update: row %d: sum type \"%s\" not known; only the CRCs check it\n", i, sumtype.c_str());
    }
    if (p.md5.empty() && refuse_unverified()) {
      sys_log("update: row %d skipped: no sum to verify it by\n", i);
      continue;
    }
    g_ctx.listed.push_back(p);
  }
}

// The package-list machine: -1 working, the number of usable packages, or 0 none.
int list_step() {
  uint16_t &lv = g_ctx.level[1];
  switch (lv) {
    case 0:
      upd_send_package_list();
      lv = 1;
      return -1;
    case 1: {
      const int r = upd_poll_package_list();
      if (r == 0) return -1;
      if (r < 0) {
        sys_log("update: package.list failed (%d)\n", g_list_result.load());
        lv = 5;
      } else {
        lv = 2;
      }
      return -1;
    }
    case 2:
      take_listed_rows();
      g_ctx.total_rows = g_ctx.rows_left = static_cast<int32_t>(g_ctx.listed.size());
      if (g_ctx.total_rows == 0) return 0;
      lv = 3;
      return -1;
    case 3:
      lv = 4;
      return -1;
    case 4: {
      // The next page: up to 25 rows from the first one not yet paged.
      const size_t first = static_cast<size_t>(g_ctx.total_rows - g_ctx.rows_left);
      const size_t end = std::min(g_ctx.listed.size(), first + kPageRows);
      g_ctx.rows.assign(g_ctx.listed.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                        g_ctx.listed.begin() + static_cast<std::ptrdiff_t>(end));
      if (g_ctx.rows_left < kPageRows + 1) {
        g_ctx.more_pages = 0;
      } else {
        g_ctx.rows_left -= kPageRows;
        g_ctx.more_pages = 1;
      }
      return g_ctx.total_rows;
    }
    default:
      return 0;
  }
}

// ---- the CD ----

int upd_find_cd_package() {
  if (g_cd_folder.empty()) return 0;
  const std::string host = os_host_path(g_cd_folder.c_str());
  if (os_path_kind(host) != 1) return 0;
  std::vector<os_dir_entry> entries;
  if (!os_list_dir(host, &entries)) return 0;
  for (const auto &e : entries) {
    if (e.is_dir) return 0;
    if (e.is_link) continue;
    if (upd_package_name(e.name).empty()) {
      sys_log("update: CD file \"%s\" names no usable package\n", e.name.c_str());
      return 0;
    }
    g_ctx.cd_package_path = host + "/" + e.name;
    g_ctx.cd_package_url = os_setting_str("HB_UPDATE_CD_PREFIX", "J42://cdrom_update01") + "/" + e.name;
    return 1;
  }
  return 0;
}

bool upd_copy_cd_package(std::string *why) {
  const std::string name = last_component(g_ctx.cd_package_url);
  const std::string dest = g_work_host + "/" + name;
  os_remove_tree(dest);
  if (!os_copy_file(g_ctx.cd_package_path, dest)) {
    *why = "cannot be copied";
    return false;
  }
  const int64_t a = os_file_size(g_ctx.cd_package_path), b = os_file_size(dest);
  if (a < 0 || a != b) {
    *why = "copy has " + std::to_string(b) + " bytes of " + std::to_string(a);
    return false;
  }
  return true;
}

// ---- the download ----

bool upd_download(const listed_package &p, std::string *why) {
  const std::string name = last_component(p.url);
  const std::string dest = g_work_host + "/" + name;
  os_remove_tree(dest);
  httpac *h = httpac_new(p.url.c_str(), nullptr);
  if (!h) {
    *why = "bad URL";
    return false;
  }
  zvk_time deadline;
  zvk_time_get(&deadline);
  const int32_t left_ms = static_cast<int32_t>(g_ctx.budget_end_ms - os_ms());
  deadline.sec += static_cast<uint32_t>(std::max(left_ms, 0) / 1000 + 1);
  httpac_set_deadline(h, &deadline);
  bool ok = false;
  std::FILE *f = nullptr;
  int64_t received = 0;
  do {
    const char *path = httpac_parse_url(h, p.url.c_str(), 3);
    const std::string path_text = path ? path : "/";
    if (int r = httpac_request(h, HTTPAC_METHOD_GET, path_text.c_str(), nullptr); r != 0) {
      *why = "request failed (" + std::to_string(r) + ")";
      break;
    }
    char code[16] = {}, reason[128] = {}, length[32] = {};
    if (httpac_get(h, HTTPAC_STATUS_CODE, code, sizeof code) < 0 || std::atoi(code) != 200 ||
        httpac_get(h, HTTPAC_REASON_PHRASE, reason, sizeof reason) < 0) {
      *why = std::string("status ") + code;
      break;
    }
    if (httpac_get(h, HTTPAC_HEADER_VALUE, length, sizeof length, "Content-Length") >= 0) {
      char *end = nullptr;
      const long long n = std::strtoll(length, &end, 10);
      if (end == length || n != p.size) {
        *why = std::string("Content-Length ") + length + " is not the listed " + std::to_string(p.size);
        break;
      }
    }
    f = os_fopen_nofollow(dest, "wb");
    if (!f) {
      *why = "cannot create " + dest;
      break;
    }
    char buf[256];
    for (;;) {
      if (budget_passed()) {
        *why = "time budget passed";
        break;
      }
      const int n = httpac_get(h, HTTPAC_BODY, buf, sizeof buf);
      if (n < 0) {
        *why = "receive failed (" + std::to_string(n) + ")";
        break;
      }
      if (n == 0) {
        ok = received == p.size;
        if (!ok) *why = std::to_string(received) + " bytes received of " + std::to_string(p.size);
        break;
      }
      received += n;
      if (received > p.size) {
        *why = "more bytes than the listed " + std::to_string(p.size);
        break;
      }
      if (std::fwrite(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
        *why = "write failed";
        break;
      }
    }
  } while (false);
  if (f && std::fclose(f) != 0) ok = false;
  httpac_dispose(h);
  if (!ok) os_remove_tree(dest);
  return ok;
}

// ---- the install ----

// Ends an install in progress (its package file closed, its staging folder removed).
void install_abandon() {
  upd_unpack_job &j = g_ctx.job;
  if (j.pkg) std::fclose(j.pkg);
  j.pkg = nullptr;
  if (!j.stage_host.empty()) os_remove_tree(j.stage_host);
  j = upd_unpack_job{};
}

// The install machine, a step at a time: the work copy of the chosen package is verified and
// unpacked into the staging folder (one entry a step), then put in its folder. Rows of the
// package go to the run's list; nothing installed changes on failure. 0 working, 1 done, -1
// failed with *why.
int upd_install_step(std::string *why) {
  uint16_t &lv = g_ctx.level[1];
  const std::string file = last_component(g_ctx.chosen.url);
  if (lv == 0) {
    g_ctx.package_path = g_work_host + "/" + file;
    g_ctx.package_name = upd_package_name(file);
    if (g_ctx.package_name.empty()) {
      *why = "no package name";
      return -1;
    }
    if (!os_check_under(os_drive_folder('E'), "J42/hb_update/tmp", true)) {
      *why = "work folder is not a plain folder";
      return -1;
    }
    install_abandon();
    upd_unpack_job &j = g_ctx.job;
    j.package_host = g_ctx.package_path, j.work_host = g_work_host, j.stage_host = g_work_host + "/stage";
    j.package_folder = package_folder_of(g_ctx.package_name), j.md5_hex = g_ctx.chosen.md5;
    lv = 1;
    return 0;
  }
  if (lv == 1) {
    const int r = upd_unpack_step(g_ctx.job, why);
    if (r == 0) return 0;
    if (r < 0) {
      g_ctx.job = upd_unpack_job{};
      return -1;
    }
    lv = 2;
    return 0;
  }
  const std::string folder = package_folder_of(g_ctx.package_name);
  const std::string stage = g_ctx.job.stage_host;
  const std::vector<std::string> rows = g_ctx.job.rows;
  g_ctx.job = upd_unpack_job{};
  // Into place: the old folder of the same name moves aside first and goes only once the new
  // one is in.
  const std::string target = g_root_host + "/" + g_ctx.package_name;
  const std::string aside = g_work_host + "/old";
  os_remove_tree(aside);
  const int kind = os_path_kind(target);
  bool ok = kind == 0 || kind == 1;
  if (!ok) *why = target + " is not a plain folder";
  if (ok && kind == 1 && !os_rename(target, aside)) {
    *why = "cannot move the old " + target + " aside";
    ok = false;
  }
  if (ok && !os_rename(stage, target)) {
    *why = "cannot move the package into " + target;
    if (kind == 1) os_rename(aside, target);
    ok = false;
  }
  os_remove_tree(aside);
  os_remove_tree(stage);
  if (!ok) return -1;
  for (size_t i = 1; i < rows.size(); i++) {
    if (rows[i].empty()) continue;
    const std::string full = folder + rows[i];
    const std::string base = full.substr(full.rfind('/') + 1);
    auto &all = g_ctx.installed_rows;
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const std::string &r) { return r.substr(r.rfind('/') + 1) == base; }),
              all.end());
    all.push_back(full);
  }
  g_ctx.last_package_name = g_ctx.package_name;
  sys_log("update: %s installed in %s (%zu entries)\n", file.c_str(), folder.c_str(), rows.size());
  return 1;
}

void install_failed(const std::string &why) {
  sys_log("update: %s: install failed: %s\n", g_ctx.chosen.url.c_str(), why.c_str());
  g_ctx.tries++;
  if (g_ctx.tries >= kMaxInstallTries) {
    upd_set_status(-101);
    set_level(0, kTopFailed);
  } else {
    // Again from the same source.
    set_level(0, g_ctx.chosen.url == g_ctx.cd_package_url ? kTopCdCopy : kTopDownload);
  }
}

void write_file_list() {
  const std::string name = g_ctx.last_package_name;
  if (name.empty()) return;
  const std::string folder = std::string(kUpdateRoot) + name;
  upd_make_dirs(folder.c_str(), 1);
  const std::string list = folder + "/" + name + ".flst";
  std::vector<char> rows(static_cast<size_t>(g_ctx.installed_rows.size() + 1) * kUpdRowSize, '\0');
  for (size_t i = 0; i < g_ctx.installed_rows.size(); i++)
    std::strncpy(&rows[(i + 1) * kUpdRowSize], g_ctx.installed_rows[i].c_str(), kUpdRowSize - 1);
  const int r = flst_merge_write(list.c_str(), rows.data(), static_cast<int>(g_ctx.installed_rows.size() + 1),
                                 kUpdRowSize, kCabinetList);
  sys_log("update: %s written (%d)\n", list.c_str(), r);
  if (r == 0 && !os_copy_file(os_host_path(list.c_str()), os_host_path(kCabinetList)))
    sys_log("update: %s cannot be replaced\n", kCabinetList);
}

// The top machine: 0 to step again, 1 finished, -1 failed.
int top_step() {
  update_context &c = g_ctx;
  switch (c.level[0]) {
    case kTopStart:
      c.sources = 0;
      publish_sources();
      upd_set_busy(1);
      advance_level(0);
      if (c.init_failed) set_level(0, kTopCdScan);
      return 0;
    case kTopServerList: {
      if (c.cd_boot) {
        set_level(0, kTopCdScan);
        return 0;
      }
      const int r = list_step();
      if (r < 0) return 0;
      if (r > 0) {
        c.sources |= 1;
        c.row = 0;
        advance_level(0);
      } else {
        set_level(0, kTopCdScan);
      }
      return 0;
    }
    case kTopCdScan:
      if (upd_find_cd_package()) c.sources |= 2;
      publish_sources();
      advance_level(0);
      upd_set_status(2);
      upd_set_busy(0);
      return 0;
    case kTopDecision:
      switch (upd_get_decision()) {
        case 2:
          c.chosen = {c.cd_package_url, -1, {}};
          upd_set_busy(1);
          if (c.sources & 2) {
            upd_set_status(3);
            set_level(0, kTopCdCopy);
          } else {
            upd_set_status(6);
            set_level(0, kTopFailed);
          }
          return 0;
        case 1:
          upd_set_busy(1);
          if (c.sources & 1) {
            upd_set_status(3);
            set_level(0, kTopChooseRow);
          } else {
            upd_set_status(6);
            set_level(0, kTopFailed);
          }
          return 0;
        case 3:
          set_level(0, kTopEnd);
          upd_set_status(8);
          return 0;
        default:
          return 0;
      }
    case kTopCdCopy: {
      std::string why;
      if (!upd_copy_cd_package(&why)) {
        install_failed(why);
        return 0;
      }
      upd_set_status(3);
      set_level(0, kTopInstall);
      return 0;
    }
    case kTopChooseRow:
      c.chosen = c.rows[static_cast<size_t>(c.row)];
      sys_log("update: package %s\n", c.chosen.url.c_str());
      c.backoff_ms = 0;
      c.next_try_ms = os_ms();
      upd_set_status(3);
      advance_level(0);
      return 0;
    case kTopDownload: {
      start_budget();
      if (budget_passed()) {
        sys_log("update: %s: time budget passed after %d tries\n", c.chosen.url.c_str(), c.tries);
        upd_set_status(-101);
        set_level(0, kTopFailed);
        return 0;
      }
      if (static_cast<int32_t>(os_ms() - c.next_try_ms) < 0) return 0;
      std::string why;
      if (!upd_download(c.chosen, &why)) {
        sys_log("update: %s: download failed: %s\n", c.chosen.url.c_str(), why.c_str());
        c.tries++;
        if (c.tries >= kMaxDownloadTries) {
          upd_set_status(-101);
          set_level(0, kTopFailed);
        } else {
          back_off();
        }
        return 0;
      }
      advance_level(0);
      upd_set_status(4);
      return 0;
    }
    case kTopInstall: {
      std::string why;
      const int r = upd_install_step(&why);
      if (r > 0) {
        c.tries = 0;
        advance_level(0);
      } else if (r < 0) {
        install_failed(why);
      }
      return 0;
    }
    case kTopNextPackage:
      // A CD package is the only one of its run.
      if (c.chosen.url == c.cd_package_url) {
        set_level(0, kTopListStart);
      } else if (c.more_pages) {
        if (++c.row < kPageRows) {
          set_level(0, kTopChooseRow);
        } else {
          set_level(0, kTopServerList);  // the next page of the list
          c.level[1] = 3;
        }
      } else if (++c.row < c.rows_left) {
        set_level(0, kTopChooseRow);
      } else {
        set_level(0, kTopListStart);
      }
      return 0;
    case kTopListStart:
      advance_level(0);
      [[fallthrough]];
    case kTopListStatus:
      advance_level(0);
      upd_set_status(5);
      [[fallthrough]];
    case kTopWriteList:
      write_file_list();
      set_level(0, kTopDone);
      [[fallthrough]];
    case kTopDone:
      advance_level(0);
      upd_set_status(7);
      [[fallthrough]];
    case kTopEnd:
      lock(g_sign);
      g_decision.store(0);
      unlock(g_sign);
      set_level(0, kTopIdle);
      return 1;
    case kTopIdle:
      return 0;
    case kTopFailed:
      return -1;
    default:
      sys_log("update: bad level %d\n", c.level[0]);
      return -1;
  }
}

int update_thread(worker_thread *self) {
  int r = 0;
  while (!g_stop.load() && (r = top_step()) == 0) thread_sleep(self, 5);
  install_abandon();
  upd_set_busy(0);
  g_thread_done.store(true);
  return r;
}

}  // namespace

std::vector<int> upd_status_trace() {
  lock(g_stat);
  std::vector<int> t = g_trace;
  unlock(g_stat);
  return t;
}

void upd_set_client(xrpc_context *ctx, const char *software_id) {
  std::lock_guard<std::mutex> l(g_client_lock);
  g_rpc = ctx;
  g_software_id = software_id ? software_id : "J42";
}

int upd_init() {
  g_stat = sema_create(1, 1, "HALBERN_LUDNET3_NETPATCH_STAT", &g_stat_rec);
  g_sign = sema_create(1, 1, "HALBERN_LUDNET3_NETPATCH_SIGN", &g_sign_rec);
  g_ctx = update_context{};
  g_status.store(0);
  g_trace.clear();
  g_busy.store(0);
  g_decision.store(0);
  g_sources.store(0);
  g_stop.store(false);
  bool failed = !g_stat || !g_sign;
  // Paths: the first CD-ROM drive's update folder; the update root on E:.
  const char cd = os_cdrom_letter();
  g_cd_folder = cd ? std::string(1, cd) + ":/cd_update/" : std::string();
  g_work = std::string(kUpdateRoot) + "tmp/";
  const std::string e = os_drive_folder('E');
  if (e.empty()) {
    sys_log("update: drive E: is not mapped; no work folder %s\n", g_work.c_str());
    failed = true;
  } else if (!os_check_under(e, "J42/hb_update/tmp", true)) {
    sys_log("update: work folder %s cannot be made\n", g_work.c_str());
    failed = true;
  }
  g_work_host = os_host_path(g_work.c_str());
  if (!g_work_host.empty() && g_work_host.back() == '/') g_work_host.pop_back();
  g_root_host = os_host_path(kUpdateRoot);
  if (!g_root_host.empty() && g_root_host.back() == '/') g_root_host.pop_back();
  if (!failed && httpac_init(nullptr, 1) != 0) failed = true;
  g_ctx.cd_boot = os_path_kind(g_root_host + "/" + kCdMarker) == 2;
  g_ctx.init_failed = failed;
  if (failed) {
    upd_set_status(-201);
    return -201;
  }
  upd_set_status(1);
  upd_set_busy(0);
  return 1;
}

int upd_start_thread() {
  g_thread_done.store(false);
  g_thread = thread_create(update_thread, "ONLINE UPDATE", 5);
  if (!g_thread) {
    g_thread_done.store(true);
    g_ctx.sources = 0;
    publish_sources();
    upd_set_status(-201);
    return 1;
  }
  g_thread->start();
  return 0;
}

int upd_get_status() {
  lock(g_stat);
  int s = g_status.load();
  unlock(g_stat);
  return s;
}

int upd_status_is(int value) { return upd_get_status() == value ? 1 : 0; }

int upd_get_source_flags() {
  lock(g_sign);
  int s = g_sources.load();
  unlock(g_sign);
  return s;
}

void upd_set_decision(int decision) {
  sys_log("update: decision %d\n", decision);
  lock(g_sign);
  g_decision.store(decision);
  unlock(g_sign);
}

int upd_is_busy() {
  lock(g_stat);
  int b = g_busy.load();
  unlock(g_stat);
  return b == 1 ? 1 : 0;
}

void upd_cleanup() {
  if (upd_is_busy()) return;
  g_stop.store(true);
  // The thread ends within one step once it is not busy.
  for (int i = 0; i < 2000 && !g_thread_done.load(); i++) os_sleep_real_ms(1);
  if (!g_ctx.package_path.empty()) os_remove_tree(g_ctx.package_path);
  g_ctx.rows.clear();
  g_ctx.installed_rows.clear();
  if (g_thread) thread_mark_finished(g_thread);
  g_thread = nullptr;
  if (g_stat) sema_destroy(g_stat);
  if (g_sign) sema_destroy(g_sign);
  g_stat = g_sign = nullptr;
}
