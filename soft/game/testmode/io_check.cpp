// I/O CHECK: its entry (the checks themselves come with the board check screens).
#include <cstring>

#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_io_check;
}  // namespace

void io_check_init() { std::memset(&g_io_check, 0, sizeof g_io_check); }
int32_t io_check_run() { return tm_plain_run(g_io_check, "   I/O CHECK    "); }
