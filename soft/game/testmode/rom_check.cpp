// ROM CHECK: its entry.
#include <cstring>

#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_rom_check;
}  // namespace

void rom_check_init() { std::memset(&g_rom_check, 0, sizeof g_rom_check); }
int32_t rom_check_run() { return tm_plain_run(g_rom_check, "   ROM CHECK    "); }
