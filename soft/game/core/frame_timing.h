// Frame pacing to 30 per second on the performance counter, the millisecond clock and the global
// frame counter. "MAIN LOOP" only, except frame_get_count and frame_get_ms.
#pragma once
#include <cstdint>

uint32_t frame_get_ms();
int frame_start();
void frame_start_ms();
int frame_wait_pace();            // 1
uint32_t frame_get_count();
void frame_set_count(uint32_t n); // tests
void frame_timing_reset();        // back to the start state (tests)
int frame_last_budget_ms();       // the budget of the last wait (tests, bench)
void frame_meter_set_color(uint32_t colour);
void frame_meter_mark();
