// Stage 13: the target chase's counters and the flags the target and the waiting objects use.
#pragma once
#include <cstdint>

struct stage13_state {
  uint8_t train_flag;  // lets a waiting row-18 object start
  uint8_t hit_now;     // the next hit counts at once
  int16_t hits_per_flight, head_hits, frames, hits_left;
  int16_t end_phase, end_wait;
  uint32_t timeline_done;
  uint8_t traced;  // the first frame's trace line was written
};
stage13_state *stage13_state_get();
int stage13_target_beaten();
int stage13_camera_arrived();
void stage13_clear_hit_now();
void stage13_music();
