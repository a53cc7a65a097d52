// Minimal service-mode bodies until the service mode lands: leaving it returns to game mode; the
// flags the boot sets and the set-up check it asks at its end.
#include "testmode/test_mode.h"

#include <atomic>

#include "core/region.h"
#include "core/settings.h"

namespace {
std::atomic<int> g_check_mode{0};
std::atomic<int> g_online_booted{0};
std::atomic<int> g_reboot_needed{0};
}  // namespace

int32_t test_mode_step(task_node *) { return -1; }
void test_set_check_mode() { g_check_mode.store(1); }
int test_get_check_mode() { return g_check_mode.load(); }
void test_set_online_booted() { g_online_booted.store(1); }
int test_get_online_booted() { return g_online_booted.load(); }
void test_set_reboot_needed(int value) { g_reboot_needed.store(value); }
int test_get_reboot_needed() { return g_reboot_needed.load(); }

int test_clock_is_set() { return cfg_get_block()->bytes[kCfgClockOffset] != 0; }
int test_guns_calibrated() { return (cfg_get_u16(cfg_get_block(), kCfgGunMask) & 0x0F) != 0; }
int test_setting_area_ok() { return !(machine_is_region_j_or_a() && cfg_get_setting_area() == 0); }
int test_setup_incomplete() { return !test_clock_is_set() || !test_guns_calibrated() || !test_setting_area_ok(); }

void test_reset_for_tests() {
  g_check_mode.store(0);
  g_online_booted.store(0);
  g_reboot_needed.store(0);
}
