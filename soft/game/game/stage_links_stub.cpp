// Minimal session, card, shot, HUD and camera-path bodies for the stage work.
#include "game/campath.h"
#include "game/stage_links.h"

namespace {
stage_links_state g_links{};
}

stage_links_state *stage_links_stub() { return &g_links; }
int game_any_stage_failed(int n) { return n > 0 && g_links.any_failed; }
int cardsess_region_has_cards() { return g_links.card_region; }
int card_player_has_card(int p) { return p >= 0 && p < 4 && g_links.has_card[p]; }
int card_player_has_medal(int p, int medal) {
  return medal == 28 && card_player_has_card(p) && g_links.medal28[p];
}
int card_player_rank(int p) { return p >= 0 && p < 4 ? g_links.rank[p] : 0; }
int game_stage_running() { return g_links.stage_running; }
int hud_is_hidden() { return g_links.hud_hidden; }
void shot_blast(int player, int weapon, const vec3 *centre, float radius) {
  ++g_links.blasts;
  g_links.last_blast_player = player;
  g_links.last_blast_weapon = weapon;
  g_links.last_blast_radius = radius;
  g_links.last_blast_centre = centre ? *centre : vec3{};
}
void caption_start(int row, int frames) {
  g_links.caption_row = row;
  g_links.caption_frames = frames;
}
void campath_get_progress(int, int16_t *path, int16_t *index) {
  if (path) *path = campath_path_id();
  if (index) *index = campath_marker_index();
}
int campath_get_phase_frames() { return g_links.phase_frames; }
