// Minimal player, statistics, flag and camera-path bodies until the game flow lands.
#include "game/campath.h"
#include "game/play_links.h"

namespace {
int g_playing = 1;
int g_intro = 0, g_m_flag = 0, g_intro_end = 0, g_training = 0;
int32_t g_counters[4][32];
int32_t g_scores[4];
campath_state g_path{-1, -1, 0.0f, 0, {}, nullptr, 0, 0};

bool player_ok(int p) { return p >= 0 && p < 4; }
}  // namespace

int player_count_playing() { return g_playing; }
void player_set_count_playing(int n) { g_playing = n < 0 ? 0 : (n > 4 ? 4 : n); }

int game_in_stage_intro() { return g_intro; }
void game_set_in_stage_intro(int on) { g_intro = on; }
void game_set_m_flag() { g_m_flag = 1; }
void game_clear_m_flag() { g_m_flag = 0; }
int game_m_flag() { return g_m_flag; }
void game_set_intro_end_flag() { g_intro_end = 1; }
int game_intro_end_flag() { return g_intro_end; }
void game_flags_clear() { g_intro = g_m_flag = g_intro_end = 0; }

void stats_count(int player, int counter) {
  if (player_ok(player) && counter >= 0 && counter < 32) ++g_counters[player][counter];
}
int32_t stats_get(int player, int counter) {
  return player_ok(player) && counter >= 0 && counter < 32 ? g_counters[player][counter] : 0;
}
void stats_add_score(int player, int32_t score) {
  if (player_ok(player)) g_scores[player] += score;
}
int32_t stats_get_score(int player) { return player_ok(player) ? g_scores[player] : 0; }
void stats_clear_all() {
  for (auto &row : g_counters)
    for (auto &c : row) c = 0;
  for (auto &s : g_scores) s = 0;
}

int hud_training_panel_shown() { return g_training; }
void hud_set_training_panel(int on) { g_training = on; }
void caption_show(int) {}
void caption_stop() {}
void hud_draw_common_sprite(const char *, int, int) {}

namespace {
vec3 g_player_pos[4];
int g_pressed = 0;
}
int player_is_playing(int p) { return p >= 0 && p < g_playing; }
void player_get_position(int p, vec3 *out) { *out = player_ok(p) ? g_player_pos[p] : vec3{0, 0, 0}; }
void player_set_position(int p, const vec3 *v) {
  if (player_ok(p)) g_player_pos[p] = *v;
}
int player_any_playing_pressed() { return g_playing > 0 && g_pressed; }
void player_set_pressed(int on) { g_pressed = on; }

namespace {
int g_lesson_shown = 0, g_lesson_done = 0;
}
void hud_lesson_panel_show() { g_lesson_shown = 1; }
void hud_lesson_panel_hide() { g_lesson_shown = 0; }
int hud_lesson_panel_done() { return g_lesson_done; }
int hud_lesson_panel_shown() { return g_lesson_shown; }
void hud_lesson_panel_set_done(int on) { g_lesson_done = on; }

campath_state *campath_script_state() { return &g_path; }
void campath_freeze() { g_path.frozen = 1; }
void campath_unfreeze() { g_path.frozen = 0; }
int campath_is_frozen() { return g_path.frozen; }
int16_t campath_path_id() { return g_path.path_id; }
int16_t campath_marker_index() { return g_path.marker_index; }
float campath_distance() { return g_path.distance; }
int campath_arrived() { return g_path.arrived; }
void campath_next_marker_pose(pose *out) { *out = g_path.next_marker; }
void campath_advance() {
  if (g_path.frozen) return;
  ++g_path.marker_index;
  g_path.arrived = 1;
  if (g_path.hook) g_path.hook();
}

namespace {
void (*g_hooks[2])(pose *);
}
void campath_set_hook(int path_player, void (*hook)(pose *)) {
  if (path_player == 0 || path_player == 1) g_hooks[path_player] = hook;
}
void campath_run_hook(int path_player, pose *camera) {
  if ((path_player != 0 && path_player != 1) || !g_hooks[path_player]) return;
  auto hook = g_hooks[path_player];
  g_hooks[path_player] = nullptr;
  hook(camera);
}

namespace {
void (*g_fx_hooks[2])(pose *);
}
void campath_set_fx_hook(int view, void (*hook)(pose *)) {
  if (view == 0 || view == 1) g_fx_hooks[view] = hook;
}
void campath_run_fx_hook(int view, pose *camera) {
  if ((view != 0 && view != 1) || !g_fx_hooks[view]) return;
  auto hook = g_fx_hooks[view];
  g_fx_hooks[view] = nullptr;
  hook(camera);
}

namespace {
int g_area_frames = 0;
}
void campath_start(int path_player, int path, int) {
  if (path_player == 0) {
    g_path.path_id = static_cast<int16_t>(path);
    g_path.marker_index = 0;
  }
}
int campath_area_frames() { return g_area_frames; }
void campath_set_area_frames(int frames) { g_area_frames = frames; }
