// The developer menus and CHECKERS: their entries.
#include <cstring>

#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_dev_menu;
test_plain_screen g_checkers;
}  // namespace

void dev_menu_init() { std::memset(&g_dev_menu, 0, sizeof g_dev_menu); }
int32_t dev_menu_run() { return tm_plain_run(g_dev_menu, "DEVELOPER MENU"); }
void checkers_init() { std::memset(&g_checkers, 0, sizeof g_checkers); }
int32_t checkers_run() { return tm_plain_run(g_checkers, "    CHECKERS    "); }
