// Camera paths: the stage's path file (numbered paths of keys and markers, with up to four
// follow-on paths per path player at each path's end) and the two path players that ride it.
// Positions count 1/100 of a key. Every offset, count and path number of a file is checked at
// load; a bad file raises 5-1020-0004 naming the field, and after any failed load the players
// report the end of their path and no marker.
#pragma once
#include "gfx/math.h"

#include <cstddef>
#include <cstdint>

struct path_player {
  int32_t path, position, marker_index, marker_path, branch, advance, last_distance;
};
constexpr int kPathPlayers = 2;
constexpr int32_t kNoMarkerDistance = 0xFFFF;

// Loads the current stage's play path file ("path/<file>" under the data directory), its demo
// path file, or "path/R00_path.pat"; both players start on start-list entries 0 and 1. The play
// load resets the marker fields to 255, the other two to 0. 1 loaded, 0 not (fatal raised).
int campath_load_stage();
int campath_load_demo();
int campath_load_fixed();
// Loads a path file from memory (tests, fuzzing): 1 valid, 0 refused (field logged, no fatal).
int campath_load_bytes(const char *name, const uint8_t *bytes, size_t size, int marker_reset);
const char *campath_last_error();  // the field the last refused load named; "" after a good one

const path_player *campath_player(int i);  // null outside 0..1
int32_t campath_get_position(int i);
// Puts player i on a path at a position; a path the file does not hold is refused (logged).
void campath_start(int i, int path, int position);
// The path record of path p (its 60 bytes lie in the file), or null.
const uint8_t *campath_get_path(int p);
int campath_select_branch(int i, int branch);
// Player i's next marker (path and index); player 0's is the area state below.
void campath_get_progress(int i, int16_t *marker_path, int16_t *marker_index);
int campath_advance(int i, int amount);  // 1 at the end of a path without branches
void campath_eval(int i, int32_t position, pose *out);
// The next marker ahead (its 16-byte record) or null; its pose, the distance and the advance count.
const uint8_t *campath_next_marker(int i, pose *out, int32_t *distance, int32_t *advance);
// The current path of path player i; -1 without a loaded file.
int campath_get_current_path_id(int i);

// The camera update of a stage frame: fade, both path players, both views and cameras. 1 when the
// camera moved, 0 when it was held (frozen, nobody playing, the reload lesson).
int campath_update_camera();

// The area state the stage scripts read, refreshed by each camera update from path player 0's
// next marker: its path (the area number), index (the event number), distance in key units, the
// frame of arrival, the marker's pose and advance count. Tests set it directly.
struct campath_state {
  int16_t path_id, marker_index;
  float distance;
  uint8_t arrived;  // the frame in which the camera reached its next marker
  pose next_marker;
  void (*hook)();  // unused
  int16_t frozen;  // unused: the run state's camera_frozen holds the freeze
  int16_t advance;
  int16_t area = -1;  // the marker's byte 7 (the area marker); -1: the path number serves
};
campath_state *campath_script_state();
void campath_freeze();
void campath_unfreeze();
int campath_is_frozen();
int16_t campath_path_id();
int16_t campath_marker_index();
float campath_distance();
int campath_arrived();
void campath_next_marker_pose(pose *out);
// Frames since the camera's next marker changed (0 in the frame of the change).
int campath_area_frames();
void campath_set_area_frames(int frames);
// One-frame camera hook of path player 0 or 1 (cleared when it ran); null removes it.
void campath_set_hook(int path_player, void (*hook)(pose *camera));
// One-frame effect hook of view 0 or 1 (the screen shake): it adds to the camera pose (angles in
// radians) before the pose is used; cleared when it ran; null removes it.
void campath_set_fx_hook(int view, void (*hook)(pose *camera));
void campath_run_fx_hook(int view, pose *camera);
void campath_run_hook(int path_player, pose *camera);
int actor_area_may_advance();

// The next marker of the area state: its area number, the distance in hundredths and the advance
// value; 0 before a path is loaded.
inline int campath_next_marker(uint8_t *byte7, int32_t *distance, int32_t *advance) {
  const campath_state *s = campath_script_state();
  if (s->path_id < 0) {
    *distance = 0;
    *advance = 0;
    return 0;
  }
  *byte7 = static_cast<uint8_t>(s->area >= 0 ? s->area : s->path_id);
  const float d = s->distance * 100.0f;
  *distance = d > 0.0f && d < 2.0e9f ? static_cast<int32_t>(d + 0.5f) : 0;
  *advance = s->advance;
  return 1;
}
