// SCREEN CHECK, COLOR CHECK and VIDEO BOARD CHECK: their entries.
#include <cstring>

#include "testmode/test_mode_local.h"

namespace {
test_plain_screen g_screen_check;
test_plain_screen g_color_check;
test_plain_screen g_video_board_check;
}  // namespace

void screen_check_init() { std::memset(&g_screen_check, 0, sizeof g_screen_check); }
int32_t screen_check_run() { return tm_plain_run(g_screen_check, "  SCREEN CHECK  "); }
void color_check_init() { std::memset(&g_color_check, 0, sizeof g_color_check); }
int32_t color_check_run() { return tm_plain_run(g_color_check, "  COLOR CHECK   "); }
void video_board_check_init() { std::memset(&g_video_board_check, 0, sizeof g_video_board_check); }
int32_t video_board_check_run() { return tm_plain_run(g_video_board_check, "VIDEO BOARD CHECK"); }
