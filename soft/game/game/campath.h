// The camera path as the actors see it: the current path id and marker, the distance along the
// path, the freeze. Until the camera-path player lands, one scripted state stands for it.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct campath_state {
  int16_t path_id, marker_index;
  float distance;
  uint8_t arrived;  // the frame in which the camera reached its next marker
  pose next_marker;
  void (*hook)();  // called by campath_advance
  int16_t frozen;
  int16_t advance;  // the next marker's advance value
};

campath_state *campath_script_state();  // tests and developer menus set it
void campath_freeze();
void campath_unfreeze();
int campath_is_frozen();
int16_t campath_path_id();
int16_t campath_marker_index();
float campath_distance();
int campath_arrived();
void campath_next_marker_pose(pose *out);
void campath_advance();
void campath_start(int path_player, int path, int marker);
// Frames since the camera's next marker changed (0 in the frame of the change).
int campath_area_frames();
void campath_set_area_frames(int frames);
// One-frame camera hook of path player 0 or 1 (cleared when it ran); null removes it.
void campath_set_hook(int path_player, void (*hook)(pose *camera));
// One-frame effect hook of view 0 or 1 (the screen shake): it adds to the camera pose (angles in
// radians) before the pose is used; cleared when it ran; null removes it.
void campath_set_fx_hook(int view, void (*hook)(pose *camera));
void campath_run_fx_hook(int view, pose *camera);
// Runs and clears the hook of a path player on a pose.
void campath_run_hook(int path_player, pose *camera);  // next marker: index + 1, arrival set, hook called
// The current path id of path player `player`; -1 before a path is loaded.
int campath_get_current_path_id(int player);
// Loads the current stage's play camera path (game main sequence, at the stage start).
void campath_load_stage();
