// The actor pool: 128 actor records, the per-frame actor pass and state machine, the walk over
// leaders and riders, kill records and the hold and freeze controls. "MAIN LOOP" thread only.
#pragma once
#include "gfx/math.h"
#include "stage/actor_links.h"
#include "stage/enemy_set.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct actor;
struct actor_kind;
struct display_object;
struct model_object;

using actor_fn = void (*)(actor *);
using actor_hit_fn = int32_t (*)(actor *);  // non-zero: the hit kills

constexpr int actor_count = 128;
constexpr int actor_work_bytes = 256;  // kind work area (records hold 64-bit pointers)

enum actor_state : int16_t { st_init = 0, st_wait = 1, st_main = 2, st_dead = 3, st_delete = 4 };

enum actor_category : uint8_t {
  cat_er, cat_ep, cat_eo, cat_pr, cat_po, cat_nr, cat_no, cat_gr, cat_go, cat_i, cat_ef, cat_ap,
  cat_o, cat_off, cat_on, cat_count
};

// actor::flags.
enum : uint32_t {
  af_weak_marker = 1u << 0,
  af_hit = 1u << 2,
  af_lost_hp = 1u << 3,
  af_frame_bits = 0xEu,  // bits 1-3, cleared at the start of every actor frame
  af_shootable = 1u << 4,
  af_no_ground = 1u << 5,
};

// kill_record: bits 0-1 cause, 2-4 player, 5-7 octant of the blast direction.
enum : uint32_t { kill_alive = 0, kill_shot = 1, kill_blast = 2 };
inline uint32_t kill_cause(uint32_t k) { return k & 3u; }
inline int kill_player(uint32_t k) { return static_cast<int>((k >> 2) & 7u); }
inline int kill_octant(uint32_t k) { return static_cast<int>((k >> 5) & 7u); }

struct actor {
  uint8_t used, deleted, category, spawn_tag, last_hitter, spawn_area, dead_seen, ground_material;
  int16_t kill_class;
  uint8_t delete_request, hit_cooldown, looping_sound;
  int16_t draw_mode, hit_points, cull_counter;
  uint32_t flags;
  int16_t state;
  int16_t step, sub_step, prev_step, prev_sub_step;
  int32_t step_frames, sub_step_frames;
  int32_t score;
  int16_t slot;
  int16_t wait_counter, point_counter, path_index;
  int16_t spawn_path_id, spawn_marker_index;
  uint32_t kill_record;
  const void *group_record, *group_table;
  enemy_placement placement;
  enemy_placement *placement_ptr;
  const path_point *path_points;
  const void *path_set_entry;
  pose base;
  vec3 local_offset;
  vec3 second_rot;
  vec3 camera_offset;
  pose follow;
  pose initial;
  vec3 world_pos, world_rot, prev_world_pos;
  model_object *model;
  display_object *display, *display2, *shadow;
  void *attached_effect;
  actor_fn on_init, on_wait, on_main, on_dead, on_delete;
  const actor_kind *kind;  // or a variant number, read through kind_variant
  intptr_t kind_number;
  actor_hit_fn hit_handler;
  actor_fn pre_hook, post_hook;
  actor *leader, *next_sibling, *prev_sibling, *first_rider;
  alignas(16) uint8_t work[actor_work_bytes];
  int32_t work_size;
  void *work_ptr;
  int32_t state_frames;
  motion_script_store script;
  pose next_marker;
  int32_t category_slot;
  int16_t appear_phase;
  uint8_t marked_shot;
  uint8_t boss_flag_byte;  // set by the stage-2 walker's INIT on its boss placement; nothing reads it yet
  display_object *extra[3];
  float slope[2];
  vec3 model_root;
  uint8_t last_point;  // set by a kind: poses from the last path point (leader body)
  uint8_t not_counted;  // set by a kind: never holds an area clear
  // Soldiers: held still by the stage-2 lesson; frames off screen once seen; the second path
  // cursor; set when the path's end was reached; set while the last point is held back.
  uint8_t frozen, offscreen;
  int16_t cursor2;
  uint8_t path_end, point_kept;
  int16_t stun_frames;  // stunned or blinded by the players' grenades for these frames
  uint8_t flag_byte;  // set by a boss on itself or on its child actor; nothing reads it yet
};

// The kind work area as a kind's own record; its size is checked when compiled.
template <typename T> T *actor_work(actor *a) {
  static_assert(sizeof(T) <= actor_work_bytes && alignof(T) <= 16);
  static_assert(std::is_trivially_copyable_v<T>);
  return reinterpret_cast<T *>(a->work);
}

actor *actor_pool();  // the 128 records
actor *actor_get(int slot);  // null outside 0..127
int actor_used_count();

// Pool ----------------------------------------------------------------------------------------
actor *actor_alloc();  // first free record, zero-filled, slot set; null when all are taken
void actor_zero_fill(actor *a);
void actor_reset_all();
void actor_stage_start();

// Frame ---------------------------------------------------------------------------------------
void actor_frame();
void actor_frame_demo();
void actor_step(actor *a);
void actor_walk_tree(actor *a);
void actor_walk_from(actor *a);
// State and step setters; each returns the actor. A new state starts at step 0, a new step at
// sub-step 0; the frame counters of what changed restart at 0.
actor *actor_set_state(actor *a, int state);
actor *actor_set_step(actor *a, int n);
actor *actor_set_substep(actor *a, int n);
actor *actor_next_step(actor *a);
actor *actor_next_substep(actor *a);
void actor_pose_update(actor *a);
void actor_display_follow(actor *a);
void actor_mark_deleted(actor *a);
void actor_mark_deleted_tree(actor *a);

// Leaders and riders: attach appends a to leader's rider chain (leaving any old leader).
void actor_attach(actor *a, actor *leader);
void actor_detach(actor *a);  // a becomes a root; its own riders stay with it
// Releases the record: frees its objects, runs its DELETE handler, releases its slot. It also
// unlinks the actor (its riders become roots), so no chain keeps a freed record.
void actor_delete(actor *a);
// Releases a with its riders and every sibling after it; the chain is cut before a.
void actor_delete_tree(actor *a);
void actor_delete_all();
void actor_delete_all_trees();
void actor_delete_other_areas();                   // spawned in another area than the current one
void actor_delete_old_by_id(int category, int id);  // the same, by category and id (-1 any)
void actor_delete_by_id(int category, int id);

// Freeze and hold -----------------------------------------------------------------------------
void actor_freeze();
void actor_unfreeze();
int16_t actor_freeze_flag();
void actor_hold_start();
int actor_hold_step();  // 1 while the hold stops this actor frame
int actor_hold_active();
int actor_hold_count();
void actor_hold_clear();

void actor_stage_script_init();
void actor_stage_script_frame();

// Hits and kills ------------------------------------------------------------------------------
void actor_set_shot_kill(actor *a, int player);
void actor_mark_shot_kill(int player, actor *a);
void actor_set_blast_kill(actor *a, int player, float x, float y, float z);
void actor_blast_kill_category(actor *leader, int category, int player, float x, float y, float z,
                               float radius);
void actor_blast_kill_area(actor *leader, int player, float x, float y, float z, float radius);
int actor_is_killed(const actor *a);
int actor_blast_hit_pending(const actor *a);
int weapon_is_explosive(int weapon_class);
int actor_counts_for_stats(const actor *a);
void actor_count_hit(actor *a);
void actor_count_kill(actor *a);
void actor_count_head_shot(actor *a);
void actor_kill_class_set(actor *a);

struct kill_class_row {
  const char *type_name;
  int16_t kill_class;
  int32_t score;
};
constexpr int kill_class_rows = 13;
const kill_class_row *kill_class_table();

// Display-object visibility helpers (null-safe).
void actor_show(actor *a);
void actor_hide(actor *a);

// The kill class and score of a model type name (0 and 0 when not listed); 1 when listed.
int kill_class_lookup(const char *type_name, int16_t *kill_class, int32_t *score);
// Octant 0..7 of the direction from the blast point to the actor (0 south, greater z; 2 east).
int actor_blast_octant(float actor_x, float actor_z, float blast_x, float blast_z);

// Lookups: null when none.
actor *actor_find_by_id(int id);  // first used actor with the placement id in MAIN
// First used "er", "ep" or "eo" actor with the id, spawned at the same path id and marker
// index as `like`, that has run DEAD.
actor *actor_find_dead_by_id(int id, const actor *like);
actor *actor_find_by_id_here(int id, const actor *like);  // the same without the DEAD test

// Angles in degrees. Non-finite angles become 0.
float actor_angle_wrap360(float v);  // 0..360
float actor_angle_wrap180(float v);  // -180..180 (180 stays)
float actor_heading_deg(float x1, float z1, float x2, float z2);  // yaw from (x2, z2) to (x1, z1)
// Brings a and b into 0..360 (non-finite values become 0), then moves the larger one by -360
// while they are more than 180 apart; returns a - b.
float actor_angle_diff(float *a, float *b);
int actor_get_camera_pose(int path_player, pose *out);  // 1 when the marker's advance value is 0
void actor_follow_leader(actor *a, const actor *leader);
void actor_pose_from_path_of(actor *a, const actor *other);
void actor_pose_from_leader_body(actor *a, const actor *leader);
int actor_follow_pose_reset(actor *a);  // 0
void actor_face_next_marker(actor *a);
void ai_slot_set_home(actor *a);
int weapon_is_blast_a(int weapon_class);  // 9, 10, 15
int weapon_is_blast_b(int weapon_class);  // 13, 14
void actor_crew_reset(actor *a);          // state 0, wait counter 0

// The stage-2 lesson machine.
void actor_lesson_reset();
void actor_lesson_step();
int actor_lesson_done();
int actor_lesson_phase();
int32_t tune_value(const char *label, int32_t value);
