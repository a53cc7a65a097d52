// CARD R/W CHECK: its entry.
#include <cstring>

#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_card_check;
}  // namespace

void card_check_init() { std::memset(&g_card_check, 0, sizeof g_card_check); }
int32_t card_check_run() { return tm_plain_run(g_card_check, " CARD R/W CHECK "); }
