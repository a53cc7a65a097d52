// Enemy sets: the ".enm" placement file of a stage, read whole into one buffer; the area block
// that follows the camera path; the group spawn as the camera's next marker changes; the objects
// of a spawned actor, its blob shadow, and the cull by delete condition. "MAIN LOOP" only.
//
// File (little-endian; offsets from the start of the file):
//   0x00, 0x04  not read
//   0x08        offset of the path-set table
//   0x0C        offset of the path-point array (24-byte records)
//   0x10        offset of the placement array (32-byte records)
//   0x14 + 4p   offset of the group table of camera path p (0: none); the words run up to the
//               lowest offset the header holds
// Group table: 4 bytes not read, then one 8-byte record per marker index: 2 not read, count u16,
// first placement u32. Path-set table: count u16 (low half of the first word), then u32 offsets
// relative to the table; an entry is 4 bytes not read and 6 floats (x, y, z, angles in degrees).
// Each table ends at the next offset of the header or at the end of the file.
#pragma once
#include "gfx/math.h"

#include <cstddef>
#include <cstdint>

struct actor;
struct display_object;

constexpr size_t enm_max_bytes = 1500000;

// One placement entry (32 bytes in the file), decoded.
struct enemy_placement {
  uint8_t identity, id, model_entry, category, move, act_no, gp, byte7;
  uint8_t dir_flags, dir_flags_e;
  uint16_t wait_value;
  uint8_t delete_cond;
  uint8_t byte13, byte14;
  uint8_t visible_waiting, wait_type, keep_angles, path_mode, sure_shot, ground_flag;
  uint8_t buka;  // leader id; interval of a timed strike; count of an area-progress row
  uint8_t byte22, byte23;
  uint16_t duration;
  uint16_t path_count;  // N (path mode 2: path-set index)
  uint32_t first_point;
};

// One path point (24 bytes in the file), decoded; angles in 360/4095-degree units.
struct path_point {
  uint8_t head[6];
  uint16_t ax, ay, az;
  float x, y, z;
};

// A group record of a path's group table.
struct enm_group_record {
  uint16_t count;
  uint32_t first;
};

enum delete_condition : uint8_t {
  del_normal = 0, del_now = 1, del_next = 2, del_notdel = 3, del_next_arr = 4, del_move_last = 5, del_path_end = 6,
};

// The area block (cleared at each load).
struct area_block {
  int16_t freeze_flag;
  int16_t players_playing;
  int16_t not_playing_mask;
  int16_t leader;
  const uint8_t *data;
  int32_t distance;  // to the next marker, hundredths; -1 after a load
  int32_t advance;
  uint8_t area_marker;  // byte 7 of the next marker's record
  int16_t change_count;
  int32_t frames_since_change;
  int16_t marker_index, path_id;  // -1 after a load
  int16_t path_changed, marker_changed;
  uint8_t boss_phase;
  uint8_t arrived;  // 1 in the frame the distance became 0
  uint8_t pending_sound;  // set by the weak-point markers: the next actor frame plays sound 13
};

area_block *actor_area();

// What the stage scripts read of the stage's progress: a read-only view of the area block.
struct stage_progress {
  uint8_t cur_area;
  int32_t area_frame;
  int16_t cur_path;
  int32_t marker_distance;
  uint8_t boss_down;  // the boss-phase byte
};
stage_progress actor_stage_progress();
void actor_set_boss_phase(int phase);

// Loading ------------------------------------------------------------------------------------
// Reads "<data>/eset/<file>" whole and checks it; a file that cannot be opened raises the file
// layer's fatal error, a bad one 5-1020-0004 (file and field logged). 1 loaded, 0 not.
int enm_load_file(const char *file);
// Checks and takes a file already in memory (tests, the fuzzer); 0 for a bad file (logged).
int enm_load_bytes(const char *file, const uint8_t *bytes, size_t size);
// The same against a model list of `items` entries (0: entries not checked).
int enm_load_bytes_items(const char *file, const uint8_t *bytes, size_t size, int items);
// The field a refused file was refused for ("" after a good one).
const char *enm_last_error();
void enm_load_stage();        // the current stage's play file
void enm_load_stage_intro();  // the stage's demo file, after a reset of the actors
void enm_load_attract();      // "R00_enemy.enm"
void actor_enemy_set_load();  // enm_load_stage (stage start)

// Accessors (null outside the loaded data).
const uint8_t *enm_data_get();
size_t enm_data_size();
const path_point *enm_path_points();
const path_point *enm_path_point(uint32_t index);
uint32_t enm_path_point_count();
const uint8_t *enm_placements();
const enemy_placement *enm_placement(uint32_t index);
uint32_t enm_placement_count();
int enm_path_count();
const uint8_t *enm_group_table(int path);
int enm_group_count(int path);
const uint8_t *enm_group(int path, int marker);  // the 8-byte record
enm_group_record enm_group_entry_of(const uint8_t *group);
const enemy_placement *enm_group_entry(const uint8_t *group, int k);
int enm_path_set_count();
const float *enm_path_set(int index);  // the pose (6 floats) of an entry; null for index >= count
enemy_placement enm_decode_placement(const uint8_t *record);
path_point enm_decode_path_point(const uint8_t *record);

// Area sync, spawn and cull ---------------------------------------------------------------------
void actor_area_sync();  // once per actor frame
void actor_group_spawn(int path, int marker, int tag);
int actor_spawn_allowed(const enemy_placement *e);
void actor_cull();
// The display object of a new actor by category (null for categories above 14).
display_object *actor_create_objects(actor *a, const enemy_placement *e);
void actor_draw(display_object *d);
void actor_path_point_pose(const actor *a, int i, pose *out);
void actor_placement_pose(actor *a);

// Blob shadow.
void actor_shadow_create(actor *a);
void actor_shadow_set_scale(actor *a, float scale);
void actor_shadow_hide(actor *a);
void actor_shadow_show(actor *a);
void actor_shadow_probe_on(actor *a);
void actor_shadow_release(actor *a);

// Directions: one allowed direction per group of the placement's flags.
int actor_pick_down_dirs(const actor *a);  // plain group bits 0-3, F bits 4-7, E bits 8-11
int actor_pick_down_e(const actor *a);     // the plain group's pick (1, 2, 4, 8) or -1
int actor_pick_down_f(const actor *a);     // the F group's pick (16 .. 128) or -1

// Developer trace of the combat pass (HB_TRACE_STAGE=1): area changes, spawns, states, hits.
int stage_trace_on();
void stage_trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
