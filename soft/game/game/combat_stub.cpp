// Minimal player, HUD and statistics bodies the combat pass reads, until the players' slots land.
#include "game/play_links.h"

namespace {
int g_offscreen[4];
int g_continuing = 0;
int g_injured[4];
bool ok(int p) { return p >= 0 && p < 4; }
}  // namespace

int player_count_continuing() { return g_continuing; }
void player_set_continuing(int count) { g_continuing = count; }
int player_in_early_grace(int) { return 0; }
int player_get_leader() { return player_count_playing() > 0 ? 0 : -1; }
int player_is_gun_offscreen(int p) { return ok(p) ? g_offscreen[p] : 0; }
void player_set_gun_offscreen(int p, int on) {
  if (ok(p)) g_offscreen[p] = on;
}
int hud_injury_active(int p) { return ok(p) ? g_injured[p] : 0; }
void hud_set_injury_active(int p, int on) {
  if (ok(p)) g_injured[p] = on;
}
int hud_two_screen_mode() { return 0; }
uint32_t stats_bank_get(int p, int, int counter) { return static_cast<uint32_t>(stats_get(p, counter)); }
