// The ending after the last stage: the scope view, the staff roll with its five pictures and
// soldier scenes, and the fade to black. "MAIN LOOP" only.
#pragma once
#include <cstdint>

struct display_object;
struct vec3;

constexpr int kStaffRows = 66;
constexpr int kStaffRoles = 46;
constexpr int kEndingCues = 5;
constexpr int kEndingSoldierRows = 13;

struct staff_row {
  uint8_t style;    // 0 heading, 1 line
  int16_t advance;  // pixels to the next row
  const char *text;
  uint8_t column;  // 2 centre
  uint8_t logo;    // draws the title logo instead of its text
  uint8_t role;    // index into the role titles; 1 no title, the text centred
};
const staff_row *ending_staff_row(int row);  // null outside 0..65
const char *ending_role_title(int role);     // null outside 0..45

void ending_prepare();
void ending_start(int step);
int ending_run();  // 1 when finished
void ending_release();
int ending_mask(int mode);  // 1 when a fade-out has finished
int ending_roll(int mode);  // 1 at the end of a roll phase
void ending_cues();
void ending_soldiers_stop();
void ending_soldiers_go();
void ending_spawn_soldiers(int cue, int variant);
display_object *ending_soldier(const vec3 *position, const vec3 *rotation, int row, int gun, int variation,
                               int fixed_lod);
void ending_camera_start();

// The ending's state for tests and tools.
struct ending_view {
  int step, variant, cue, cue_phase, cue_alpha, roll_frames, roll_alpha, final_counter, mask_alpha, soldiers;
  int scene_soldiers, scene_frame;  // soldiers the last scene placed, and the roll frame it started
  float roll_pos, logo_scale, camera_y;
};
ending_view ending_get_view();
// 0 when every route stage is cleared (status 1 or 3), else 1.
int ending_choose_variant();
