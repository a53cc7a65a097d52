// Enemy-set data and the area block: the placement and path-point records actors are made from,
// the area sync and the objects of a spawned actor.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;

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

// The area block's framework fields.
struct area_block {
  int16_t freeze_flag;
  uint8_t pending_sound;  // set by the boss life gauge: the next actor frame plays sound 13
  uint8_t boss_phase;
  uint8_t area_marker;  // area marker in force
  int16_t path_id, marker_index;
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

// Area sync, cull and group spawning; once per actor frame.
void actor_area_sync();
// Loads the stage's enemy set (stage start).
void actor_enemy_set_load();
// Creates the model, display and shadow objects of a spawned actor.
void actor_create_objects(actor *a);
void actor_shadow_create(actor *a);
void actor_shadow_update(actor *a);
void actor_shadow_release(actor *a);
