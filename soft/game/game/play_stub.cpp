// Minimal camera-path bodies until the camera-path player lands.
#include "game/campath.h"
#include "game/player.h"

namespace {
campath_state g_path{-1, -1, 0.0f, 0, {}, nullptr, 0, 0};
}  // namespace

campath_state *campath_script_state() { return &g_path; }
void campath_freeze() { g_path.frozen = 1; }
void campath_unfreeze() { g_path.frozen = 0; }
int campath_is_frozen() { return g_path.frozen; }
int16_t campath_path_id() { return g_path.path_id; }
int16_t campath_marker_index() { return g_path.marker_index; }
float campath_distance() { return g_path.distance; }
int campath_arrived() { return g_path.arrived; }
void campath_next_marker_pose(pose *out) { *out = g_path.next_marker; }
// Each call counts as reaching the next marker at once, without looking at the distance. The hook
// stays set and runs again on the next call, unlike those of campath_run_hook().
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
  // Cleared before the call, so a hook runs once and may register its successor from inside
  // itself.
  g_hooks[path_player] = nullptr;
  hook(camera);
}

void campath_run_fx_hook(int view, pose *camera) {
  if (view != 0 && view != 1) return;
  // A reference, so that clearing it below empties the entry campath_set_fx_hook() filled, not a
  // copy.
  pose_hook &slot = game_get_run_state()->views[view].fx_hook;
  if (!slot) return;
  pose_hook hook = slot;
  slot = nullptr;
  hook(camera);
}

namespace {
int g_area_frames = 0;
}
// Only path player 0 has state here; a start for another one is ignored.
void campath_start(int path_player, int path, int) {
  if (path_player == 0) {
    g_path.path_id = static_cast<int16_t>(path);
    g_path.marker_index = 0;
  }
}
int campath_area_frames() { return g_area_frames; }
void campath_set_area_frames(int frames) { g_area_frames = frames; }
