// The developer card test (MAGC DBG of CARD R/W CHECK): its entry.
#include <cstring>

#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_cardtest;
}  // namespace

void dev_cardtest_init() { std::memset(&g_cardtest, 0, sizeof g_cardtest); }
int32_t dev_cardtest_run() { return tm_plain_run(g_cardtest, "    MAGC DBG    "); }
