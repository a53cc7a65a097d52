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
void campath_load_demo();  // the current stage's demonstration path (stage intro)

// Stand-in walk of the camera path until the camera-path player lands: paths 0..7 with one
// marker each (index 0; the marker record's byte 7 is the path number), the next marker 60 frames
// ahead, the distance falling by 2.0 (200 hundredths) a frame; at a marker the walk holds while
// the area may not advance.
int actor_area_may_advance();
constexpr int campath_walk_paths = 8;
constexpr float campath_walk_step = 2.0f;
constexpr float campath_walk_span = 60 * campath_walk_step;

// The next marker of path player 0: its byte 7, the distance in hundredths and the advance value;
// 0 before a path is loaded.
inline int campath_next_marker(uint8_t *byte7, int32_t *distance, int32_t *advance) {
  const campath_state *s = campath_script_state();
  if (s->path_id < 0) {
    *distance = 0;
    *advance = 0;
    return 0;
  }
  *byte7 = static_cast<uint8_t>(s->path_id);
  const float d = s->distance * 100.0f;
  *distance = d > 0.0f && d < 2.0e9f ? static_cast<int32_t>(d + 0.5f) : 0;
  *advance = s->advance;
  return 1;
}

inline void campath_walk_start() {
  campath_state *s = campath_script_state();
  s->path_id = 0;
  s->marker_index = 0;
  s->distance = campath_walk_span;
  s->arrived = 0;
}

inline void campath_walk_frame() {
  campath_state *s = campath_script_state();
  s->arrived = 0;
  if (s->frozen || s->path_id < 0) return;
  if (s->distance > 0.0f) {
    s->distance -= campath_walk_step;
    if (s->distance <= 0.0f) {
      s->distance = 0.0f;
      s->arrived = 1;
    }
    return;
  }
  if (s->path_id + 1 >= campath_walk_paths || !actor_area_may_advance()) return;
  ++s->path_id;
  s->marker_index = 0;
  s->distance = campath_walk_span;
}
