// SYSTEM INFORMATION and SERIAL CHECK: their entries.
#include <cstring>

#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_system_info;
test_plain_screen g_serial_check;
}  // namespace

void system_info_init() { std::memset(&g_system_info, 0, sizeof g_system_info); }
int32_t system_info_run() { return tm_plain_run(g_system_info, "SYSTEM INFORMATION"); }
void serial_check_init() { std::memset(&g_serial_check, 0, sizeof g_serial_check); }
int32_t serial_check_run() { return tm_plain_run(g_serial_check, "  SERIAL CHECK  "); }
