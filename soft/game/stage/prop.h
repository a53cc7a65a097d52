// Stage props: scenery objects of the map bound by model name to handlers (doors, cans and drums,
// water, lines, pillars, walls, a pole, turning clouds and antennas); the trigger ring and crusher
// points through which shots and vehicles reach them; debris, fall pieces and the standard blast.
#pragma once
#include "gfx/dlist.h"
#include "gfx/math.h"

#include <cstdint>

// One entry of a stage's prop table; a table ends with an all-zero entry.
struct prop_handler {
  const char *name;
  void (*setup)(display_object *object);
  dlist_update_fn update;
  dlist_free_fn free;
  dlist_draw_fn draw;  // null keeps the placement's draw routine
};

// The prop table cells the stage table points at (by map key).
extern const prop_handler *const prop_cell_empty, *const prop_cell_s1, *const prop_cell_s2,
    *const prop_cell_s3, *const prop_cell_s4, *const prop_cell_s6, *const prop_cell_s8, *const prop_cell_s15;

// Stage start: the effects' resets, the shared prop state and the stage's scene script.
void stage_scene_setup(int stage);
display_object *stage_scene_script();  // the scene script object the last set-up made (tests)

// Trigger ring (10 points): kind 0 3D distance, 1 horizontal (x, z), 2 vertical (y).
constexpr int prop_trigger_slots = 10;
void prop_trigger_reset();
int prop_trigger_add(const vec3 *point, float radius_sq, int kind);  // the slot written
int prop_trigger_take_hit(int slot);  // the hit flag, cleared; 0 outside the valid entries
void prop_trigger_hit_near(const vec3 *point);
int prop_trigger_count();

// Crusher points (4 slots): moving bodies publish their pose every frame.
constexpr int prop_crusher_slots = 4;
void prop_crusher_reset();  // also clears the wall-row flags and the pole
void prop_crusher_frame_reset();  // clears the four moved flags, once per rendered frame
void prop_crusher_set(const vec3 *position, const vec3 *rotation, int slot);  // slot outside 0..3 ignored
int prop_crusher_get(vec3 *out_position, vec3 *out_rotation, vec3 *out_movement, int slot);  // moved flag
// The first moved point within `radius` (slot 0) or 5.0 (slots 1-3): 1 and its slot in *out_slot.
int prop_crusher_near(const vec3 *point, vec3 *out_position, vec3 *out_push, float radius, vec3 *out_rotation,
                      int *out_slot);

void prop_wall_row_drop(int row);  // 0..3 = rows A..D
int prop_wall_row_dropped(int row);
void prop_wall_rows_clear();
void prop_pole_topple_start();
int prop_pole_state();  // 0 still, 1 toppling, 2 fallen

// The standard explosion: muzzle flash, dust column, smoke ring, ground dust, screen shake.
void prop_blast_at(const vec3 *position, const vec3 *rotation);
display_object *prop_blast_dust(const vec3 *position, const vec3 *angles, float size);  // angles (pitch, yaw) or null
display_object *prop_blast_smoke(const vec3 *position);
// A debris piece (mode 0 bouncing, 1 smoking remains) and a tumbling fall piece.
display_object *prop_debris_spawn(const vec3 *position, model_handle model, int mode);
display_object *prop_debris_fall(const vec3 *velocity, const vec3 *start, model_handle model, float size_a,
                                 float size_b);

// Each prop's state lives in a work block of this shape (tests read it).
struct prop_state {
  int32_t state, counter, hits, shake;
  int32_t kind, variant;
  vec3 velocity, base, spin;
  float phase, speed, angle, limit, damping, ground;
  float dir, base_yaw;
  display_object *link;  // afterimage or alarm light
  model_handle saved_model;
};
prop_state *prop_state_of(display_object *object);  // null without one
