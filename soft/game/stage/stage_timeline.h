// Timed stage events: music, sounds, captions and callbacks that fire once while the camera is
// inside a window of (area marker, frames since the marker changed).
#pragma once
#include <cstdint>

struct stage_event {
  int16_t from_area, from_frame;  // a negative area: no lower bound
  int16_t to_area, to_frame;      // a negative area: no upper bound
  uint32_t done_bit;
  uint32_t clear_mask;  // done bits cleared when this entry fires
  int32_t bgm, sound;   // 0: none
  int16_t caption_row, caption_time;  // a negative row: none
  void (*callback)();
};
// A table ends with an entry whose two areas are negative.
void stage_timeline_run(const stage_event *table, uint32_t *done_mask);
