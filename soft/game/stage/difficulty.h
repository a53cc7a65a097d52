// Dynamic difficulty: the difficulty table (9 rows x 8 DIFFICULTY columns), the pressure that
// rises as the players advance and drops when they are hurt or continue, the per-player records
// that steer which player the enemies aim at, and the factors the enemy kinds ask for.
// "MAIN LOOP" only, except the table accessors.
#pragma once
#include <cstdint>

constexpr int kDiffRows = 9;     // BASE_LEVEL LEVEL_UP LEVEL_DOWN ACCURATE PLAYER_RATE
                                 // BOSS_LEVEL BULLET_SPD ATTACK BLENBY
constexpr int kDiffColumns = 8;  // the DIFFICULTY game option 0..7
enum diff_row : int {
  diff_base_level_row = 0, diff_level_up = 1, diff_level_down = 2, diff_accurate = 3, diff_player_rate = 4,
  diff_boss_level_row = 5, diff_bullet_spd = 6, diff_attack = 7, diff_blenby = 8,
};

// The table's value at (row, column); 100 for an index outside the table. Any thread (the
// developer tuning screen edits it on "MAIN LOOP").
int32_t diff_table_value(int row, int column);
// Changes one value (the developer tuning screen); ignored outside the table. MAIN LOOP.
void diff_table_set(int row, int column, int32_t value);
// Restores the factory table.
void diff_table_reset();

struct actor;

// Per-player record.
struct diff_target_record {
  int32_t frames, frames_played, frames_since_continue;
  int16_t kills[3];  // the third one is used
  float kill_share, time_share, weight;
  int16_t continues;
};

// Game start: clears the block, reads the difficulty values, computes the weights.
void diff_reset();
void diff_pressure_update();      // first step of every actor frame, even when the pass stops
void diff_pressure_stage_reset();  // stage reset: pressure x 0.2 (0 on stage 2), gun counters cleared
void diff_pressure_clear();
void diff_player_frame();          // per-player counters, once per running actor frame
void diff_area_changed();          // every area change
void diff_count_kill(actor *a);    // a kill: the last hitter's kill counters
void diff_player_continue(int player);
void diff_player_join(int player);
void diff_player_clear(int player);
void diff_player_reset_kills(int player);
int diff_continued_within(int player, int frames);
void diff_weights_update();

// For the enemy kinds.
int diff_pick_target_player();
int diff_target_by_score();  // -1 when nobody plays
void diff_pick_target_hit(const actor *a, int *out_player, int *out_hit);
void diff_roll_hit(int *out_hit);
void diff_bullet_speed(float *out);
void diff_base_level(float *out);
void diff_boss_value(float *out);
int diff_boss_level_index();
void diff_alt_attack_rate(float *out);

// State for tests and the developer screens.
float diff_pressure();
void diff_set_pressure(float p);
const diff_target_record *diff_record(int player);  // null outside 0..3
int diff_gun_off_counter(int player);
float diff_stage_cap(int stage);  // the stage's cap (ids outside 0..19: row 0; a cap <= 0 reads 1)
float diff_hit_chance();          // u without target and sure shot
