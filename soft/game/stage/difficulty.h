// Dynamic difficulty: the difficulty table (9 rows x 8 DIFFICULTY columns) and the pressure.
#pragma once
#include <cstdint>

constexpr int kDiffRows = 9;     // BASE_LEVEL LEVEL_UP LEVEL_DOWN ACCURATE PLAYER_RATE
                                 // BOSS_LEVEL BULLET_SPD ATTACK BLENBY
constexpr int kDiffColumns = 8;  // the DIFFICULTY game option 0..7

// The table's value at (row, column); 100 for an index outside the table. Any thread (the
// developer tuning screen edits it on "MAIN LOOP").
int32_t diff_table_value(int row, int column);
// Changes one value (the developer tuning screen); ignored outside the table. MAIN LOOP.
void diff_table_set(int row, int column, int32_t value);
// Restores the factory table.
void diff_table_reset();

struct actor;
// The difficulty model's actor-pass hooks.
void diff_pressure_update();         // every actor frame, even when the pass stops
void diff_player_counters_update();  // per-player counters, once per running actor frame
void diff_pressure_scale();          // stage reset
void diff_count_kill(actor *a);      // a kill for the model
