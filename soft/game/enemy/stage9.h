// Stage 9: the tank escort's script state, read by the tanks and the mission target.
#pragma once
#include <cstdint>

struct stage9_state {
  uint32_t timeline_done;
  uint8_t tanks_destroyed;
  uint8_t tank_results_now;   // one frame: the tanks report
  uint8_t tanks_leave;        // one frame: the tanks leave
  uint8_t tank_results_next;  // raises tank_results_now in the next frame
  uint8_t traced;  // the first frame's trace line was written
};
stage9_state *stage9_state_get();
void stage9_count_destroyed();  // a tank was destroyed

// Timeline callbacks.
void stage9_tank_results();
void stage9_tanks_leave();
void stage9_bgm5();
void stage9_end_on_arrival();
void stage9_delete_objects();
