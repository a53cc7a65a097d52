// Records of the hostage, its help marker and the mission target, for their code and tests.
#pragma once
#include "enemy/enemy.h"

#include <cstdint>

struct actor;
struct display_object;

struct hostage_record {
  thrown_state thrown;  // the script player leads every figure's record
  int32_t rescued;      // a rescued hostage may be shot without penalty
};

// The help marker's work block: the finish byte first, as every marker's.
struct help_marker {
  uint8_t finish, thanked;
  int32_t count;
  actor *owner;
  uint32_t generation;
};

struct result_block {
  int32_t count;
};
struct caption_block {
  int32_t count;
  uint32_t colour;  // 24-bit RGB
  float scale;
  uint8_t phase, alpha;
};

struct target_state {
  uint8_t hits_left, phase, head_hits;
  uint8_t started;  // mission_target_start ran since the stage start
};

hostage_record *hostage_record_of(actor *a);
display_object *help_marker_init(actor *hostage);
int32_t help_marker_update(display_object *d);
int hostage_penalty(actor *a);  // 1 when the shot cost the player
target_state *target_state_get();
void mission_target_stage_reset();
void target_result_start();
void target_end_path();
void target_caption_start();
