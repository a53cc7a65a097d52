// The region installation setting.
#include "core/region.h"

#include <atomic>
#include <string>

#include "core/ini.h"
#include "core/log.h"
#include "platform/os/settings.h"

namespace {
constexpr char kLetters[5] = {'J', 'A', 'U', 'E', 'K'};
std::atomic<int> g_region{-1};  // index, -1 while unset
}  // namespace

void machine_set_region(int index) {
  if (index < 0) return;
  if (index > 4) index = 0;
  int unset = -1;
  g_region.compare_exchange_strong(unset, index, std::memory_order_acq_rel);
}

char machine_get_region_char() {
  int i = g_region.load(std::memory_order_acquire);
  return i < 0 ? '*' : kLetters[i];
}

int machine_is_region_j_or_a() {
  char c = machine_get_region_char();
  return c == 'J' || c == 'A';
}

void machine_apply_region_setting() {
  std::string env = os_setting_str("HB_REGION", "");
  if (!env.empty()) {
    for (int i = 0; i < 5; ++i) {
      if (env.size() == 1 && (env[0] == kLetters[i] || env[0] == kLetters[i] + 32)) {
        machine_set_region(i);
        return;
      }
    }
    if (env.size() == 1 && env[0] >= '0' && env[0] <= '4') {
      machine_set_region(env[0] - '0');
      return;
    }
    sys_log("HB_REGION=\"%s\" is not a region (J A U E K or 0..4); ignored\n", env.c_str());
  }
  int v = ini_get_int("REGION");
  if (v == kIniAbsent) return;
  if (v > 4) sys_log("REGION %d in the INI is out of range; region J\n", v);
  machine_set_region(v);
}

void machine_region_reset_for_tests() { g_region.store(-1, std::memory_order_release); }
