// Scriptable stand-in of the online data update's boot calls: answers from its script and records
// every call.
#include "net/online.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/log.h"
#include "platform/os/settings.h"

namespace {
// Answers the online data update's boot calls from a script instead of a network, and records the
// init, start, decision and cleanup calls in a list that tests read back. The calls that use the
// script or the record take g_lock and reach the one stub_state through locked(), which loads the
// script from the settings on first use. The status comes from upd_init and upd_start_thread until
// upd_set_decision gets 1 or 2; from then on upd_get_status steps through the scripted update
// values.
struct stub_state {
  bool loaded = false;
  std::vector<int> update{7};
  size_t update_at = 0;
  int source = 0, upd_thread = 1, upd_init = 1;
  int status = 0, decision = 0;
  std::vector<std::string> calls;
  bool trace = false;
};
std::mutex g_lock;
stub_state g;

std::vector<int> numbers(const std::string &v) {
  std::vector<int> out;
  size_t pos = 0;
  while (pos <= v.size()) {
    size_t end = v.find(';', pos);
    if (end == std::string::npos) end = v.size();
    // Empty pieces are skipped, so "3;;7" gives 3 and 7; atoi turns a piece without digits into 0.
    if (end > pos) out.push_back(std::atoi(v.substr(pos, end - pos).c_str()));
    pos = end + 1;
  }
  return out;
}

// "update=2;7,source=1" sets update to 2 and 7 and source to 1. Keys not named keep their values;
// the caller holds g_lock.
void parse_locked(const std::string &text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    std::vector<int> n = numbers(value);
    // Items without a number are dropped, which also keeps g.update from becoming empty:
    // upd_get_status indexes its last element.
    if (eq == std::string::npos || n.empty()) {
      if (!item.empty()) sys_log("net stand-in: script item \"%s\" ignored\n", item.c_str());
      continue;
    }
    if (key == "update") g.update = n;
    else if (key == "source") g.source = n[0];
    else if (key == "upd_thread") g.upd_thread = n[0];
    else if (key == "upd_init") g.upd_init = n[0];
    else sys_log("net stand-in: script item \"%s\" ignored\n", item.c_str());
  }
}

stub_state &locked() {
  if (!g.loaded) {
    g.loaded = true;
    g.trace = os_setting_int("HB_TRACE_NET", 0, 0, 1) != 0;
    parse_locked(os_setting_str("HB_NET_SCRIPT", ""));
  }
  return g;
}

void note(stub_state &s, const char *name, int arg = -0x7FFFFFFF) {
  char text[64];
  if (arg == -0x7FFFFFFF) std::snprintf(text, sizeof text, "%s", name);
  else std::snprintf(text, sizeof text, "%s(%d)", name, arg);
  s.calls.emplace_back(text);
  if (s.trace) sys_log("NET: %s\n", text);
}

}  // namespace

void net_stub_set_script(const char *script) {
  std::lock_guard<std::mutex> l(g_lock);
  // Calling locked() first reads the trace setting even when no other call came before; the reset
  // below then keeps it while dropping the recorded calls.
  bool trace = locked().trace;
  g = stub_state{};
  g.loaded = true;
  g.trace = trace;
  parse_locked(script ? script : "");
}

std::vector<std::string> net_stub_calls() {
  std::lock_guard<std::mutex> l(g_lock);
  return locked().calls;
}

int upd_init() {
  std::lock_guard<std::mutex> l(g_lock);
  stub_state &s = locked();
  note(s, "upd_init");
  s.status = s.upd_init == 1 ? 1 : -201;
  return s.upd_init == 1 ? 1 : -201;
}

int upd_start_thread() {
  std::lock_guard<std::mutex> l(g_lock);
  stub_state &s = locked();
  note(s, "upd_start_thread");
  // A failed upd_init leaves a negative status, so the start is refused too.
  if (!s.upd_thread || s.status < 0) {
    s.status = -201;
    return 1;
  }
  s.status = 2;  // the lists are read at once
  return 0;
}

int upd_get_status() {
  std::lock_guard<std::mutex> l(g_lock);
  stub_state &s = locked();
  if (s.decision == 1 || s.decision == 2) {
    // With update 2 and 7 the polls give 2, 7, 7 and so on: past the end the last value repeats.
    int r = s.update[s.update_at < s.update.size() ? s.update_at : s.update.size() - 1];
    if (s.update_at < s.update.size()) ++s.update_at;
    s.status = r;
  }
  return s.status;
}

// Polls through upd_get_status, so after decision 1 or 2 each comparison uses up a scripted value.
int upd_status_is(int value) { return upd_get_status() == value; }

int upd_get_source_flags() {
  std::lock_guard<std::mutex> l(g_lock);
  return locked().source;
}

void upd_set_decision(int decision) {
  std::lock_guard<std::mutex> l(g_lock);
  stub_state &s = locked();
  note(s, "upd_set_decision", decision);
  s.decision = decision;
  // Status 8 stays while the decision is 3, because only decisions 1 and 2 step through the
  // script.
  if (decision == 3) s.status = 8;
}

int upd_is_busy() { return 0; }

void upd_cleanup() {
  std::lock_guard<std::mutex> l(g_lock);
  note(locked(), "upd_cleanup");
}
