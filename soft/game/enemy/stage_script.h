// Stage scripts: the table the actor pass dispatches through, the state every boss stage keeps,
// the end sequence, and the boss camera helpers (look-at with blend, approach and oscillator,
// shake by distance, defeat orbit) with each boss stage's camera row.
#pragma once
#include "gfx/math.h"
#include "stage/actor_toolkit.h"
#include "stage/stage_timeline.h"

#include <cstdint>

struct actor;
struct part_table;

// The script table: one row per stage id 0..14 (no routine: nothing runs).
struct stage_script_row {
  void (*init)();
  void (*frame)();
};
constexpr int stage_script_rows = 15;
const stage_script_row *stage_script_table();
// The row's init or per-frame routine of a stage id; ids outside the table run nothing.
void stage_script_run_init(int stage_id);
void stage_script_run_frame(int stage_id);
// The stage trace's pool counts (actors, missiles, free display objects).
void stage_script_trace_pools(const char *when);

// The fields every boss stage's script block starts with.
struct stage_script_common {
  int16_t end_phase;  // 0 fighting, 1 the boss has fallen, 2 the stage is over
  int16_t boss_done;  // set by the boss's DEAD handler at the end of its death sequence
  uint32_t timeline_done;
  part_table *boss_parts;
};

// The timeline with the stage trace ("script S row R").
void stage_script_timeline(const stage_event *table, uint32_t *done_mask);

// What a stage does when its boss is beaten and while it waits for the death sequence.
struct stage_end_actions {
  bool block_when_beaten;     // actor_area_block in the frame the boss is found beaten
  bool unfreeze_when_beaten;  // campath_unfreeze then
  bool block_while_waiting;   // actor_area_block every frame of phase 1
  bool next_frame;            // phase 1 starts only in the next frame
  void (*when_beaten)();      // the stage's own action (null: none)
};
// One frame of the end sequence: phase 0 waits for `beaten`, phase 1 hides the HUD and holds the
// fire until boss_done, phase 2 reports the stage cleared and finished. Never goes back.
void stage_end_step(stage_script_common *s, int beaten, const stage_end_actions &act);

// Boss camera parameters of a stage.
struct stage_camera_row {
  int16_t stage_id;
  // Shake by distance: amplitudes full at or below amp_near, 0 at amp_far and beyond; decay
  // 0.96 at decay_near falling to 0.8 at decay_far.
  float amp_near, amp_far, decay_near, decay_far;
  float amp_a, amp_b;            // shake by a point
  float step_amp_a, step_amp_b;  // shake by the boss's footsteps
  float phase_a, rate_a, phase_b, rate_b;
  // Defeat orbit: pitch, yaw at n = 0 and per frame, height and distance (degrees, units).
  bool has_orbit;
  float orbit_pitch, orbit_yaw, orbit_yaw_step, orbit_height, orbit_distance;
  bool orbit_osc;   // the oscillator is stepped and added in the orbit
  bool lookat_osc;  // ... and in the look-at hook
  float blend_start, blend_rate;  // the look-at blend at stage start
  float approach_distance;        // 0: the look-at hook never moves the camera
};
// The row of stage 1, 2, 12 or 14; null for the others.
const stage_camera_row *stage_camera_row_for(int stage_id);

// The camera work values of a boss fight.
struct stage_boss_camera {
  const stage_camera_row *row;
  vec3 look;  // the look-at point
  float blend, blend_target, blend_rate;
  float approach, approach_target, approach_rate, approach_distance;
  vec3 defeat;           // the defeat point
  int32_t orbit_frames;  // n of the orbit
  oscillator osc;
};
// Zero-fills the values and takes the stage's row (blend and approach distance from it; without
// a row blend 1.0, rate 0.1).
void stage_camera_reset(stage_boss_camera *c, int stage_id);
void stage_camera_set_blend(stage_boss_camera *c, float target, float rate);
void stage_camera_set_point(stage_boss_camera *c, float x, float y, float z);
void stage_camera_set_approach(stage_boss_camera *c, float target, float rate, float distance);
// value += (target - value) * rate for the blend and the approach.
void stage_camera_blend_step(stage_boss_camera *c);
inline float stage_ease(float value, float target, float rate) { return value + (target - value) * rate; }

// The look-at pose change (camera rotation in radians): the rotation that looks from the camera
// at the point, blended with the camera's own by b (0 centres the point, 1 keeps the path's);
// then, when approach > 0, the camera moves that fraction of the way to the point `distance`
// short of it (no move while the point is closer than 1e-4); osc (null: none) adds its two
// values (degrees) to pitch and roll.
void stage_lookat_apply(pose *camera, const vec3 *point, float blend, float approach, float distance,
                        const oscillator *osc);
// The look-at hook's body for a stage's values: steps the oscillator when the row adds it.
void stage_camera_lookat(stage_boss_camera *c, pose *camera);
// The defeat orbit's body: the pose on the circle for n = orbit_frames, then n += 1.
void stage_camera_orbit(stage_boss_camera *c, pose *camera);
// The orbit pose alone (angles in radians), for n frames after the fall.
void stage_orbit_pose(const stage_camera_row *row, const vec3 *defeat, int n, pose *out);

// Shake by distance c from the camera: the oscillator cleared and restarted by the row's limits.
void stage_shake_by_distance(oscillator *o, const stage_camera_row *row, float c, int footsteps);
// The same with c the main camera's distance from the point.
void stage_camera_shake_at(stage_boss_camera *c, const vec3 *point, int footsteps);

// Moves a socket matrix's translation by d along its z axis (a muzzle point ahead of the socket).
void actor_muzzle_advance(matrix44 *m, float d);

struct model_object;
// The world matrix of a boss's null (socket) or joint by name; 0 when the model has neither (the
// name is logged once).
int stage_boss_matrix(model_object *m, const char *name, matrix44 *out);
// The main camera's position.
vec3 stage_camera_position();

struct display_object;
struct name_value;
// A boss's hit through its live part table: 0 when no part took it (the hit joint shakes), 1 when
// one did (gauge hit, hit points := body hit points, wobble type 0, a spark on the hit joint by the
// table), 2 when that brought the body to 0.
int stage_boss_part_hit(actor *a, part_table *t, display_object *gauge, uint8_t wobble[3], const name_value *sparks);

// Angle stepping of the bosses' joints (degrees).
inline float stage_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float stage_toward(float v, float target, float step) {
  if (v < target) return v + step > target ? target : v + step;
  return v - step < target ? target : v - step;
}
inline float stage_wrap180(float a) {
  while (a > 180.0f) a -= 360.0f;
  while (a < -180.0f) a += 360.0f;
  return a;
}
// Frees a boss's life gauge, weak-point markers and crew figure (each null afterwards).
void stage_boss_release(display_object **gauge, display_object **markers, display_object **crew);
// The crew pop-up of a choreography's event: the count rises by one; when count / 4 differs from
// the group and count mod 4 equals the draw, the crew rises, a new draw is taken and the group is
// count / 4. 1 when it rose.
int stage_crew_popup(display_object *crew, uint8_t *count, uint8_t *group, uint8_t *draw);
