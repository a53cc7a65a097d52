// NETWORK OPTIONS: its entry, and whether the online service was started at this boot.
#include <atomic>
#include <cstring>

#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_network_options;
}  // namespace

void network_options_init() { std::memset(&g_network_options, 0, sizeof g_network_options); }
int32_t network_options_run() { return tm_plain_run(g_network_options, "NETWORK OPTIONS "); }

namespace {
std::atomic<int> g_online_booted{0};
}  // namespace

void test_set_online_booted() { g_online_booted.store(1); }
int test_get_online_booted() { return g_online_booted.load(); }
void test_clear_online_booted() { g_online_booted.store(0); }
