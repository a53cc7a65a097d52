// Bookkeeping of play and active time, games and coins: the bookkeeping_block of the settings
// block (offset 448, 3296 bytes), changed here and saved at once with the settings file. "MAIN
// LOOP" only.
#pragma once
#include <cstdint>

// Field offsets inside bookkeeping_block (little-endian).
enum bookkeep_field : int {
  kBkSwitch = 0,          // u8: 0 OFF, 1 ON
  kBkDaily = 4,           // 371 x u32 daily words, by day index
  kBkWeekday = 2972,      // 7 x u32, Sunday first
  kBkHour = 3028,         // 24 x u32, 0:00 first
  kBkActiveTotal = 3220,  // u32 seconds
  kBkPlayTotal = 3224,    // u32 seconds
  kBkLongest = 3232,      // u32 seconds
  kBkShortest = 3236,     // u32 seconds, 0xFFFFFFFF none yet
  kBkGameStarts = 3244,   // u32
  kBkContinues = 3248,    // u32
  kBkPlayCounts = 3256,   // 4 x IEEE double: solo, 2-, 3-, 4-person
  kBkSaveTime = 3288,     // u32 seconds since 1970 of the last save
};
constexpr int kBkDays = 371;
constexpr int kBkLastDay = 370;
constexpr uint32_t kBkDayCountMask = 0x3FFFFFFFu;
constexpr uint32_t kBkDayUsed = 0x40000000u;
constexpr uint32_t kBkDayParity = 0x80000000u;
constexpr int32_t kBkAutosaveFrames = 108000;  // one hour at 30 frames per second

// BOOKKEEP task: init at its first step, update every frame.
void bookkeep_init();
void bookkeep_update();
// Writes the settings file (which stamps the save time); on success marks this frame as saved
// and restarts the autosave count-down. 1 saved, 0 failed (the data stay in memory).
int bookkeep_save();
// Restarts the active-time count from the local time now.
void bookkeep_reset_time_base();

// Game flow and player slots. Player 0..3; mask bits 0..3.
void bookkeep_start_game(int player_mask);
void bookkeep_player_joins(int player, int kind);  // kind 1 continue, 2 a start after the entry screen
void bookkeep_player_leaves(int player);
void bookkeep_end_game();
void bookkeep_clear_sessions();  // the per-game part: game and player times, counts, flags
void bookkeep_clear_players();   // the four player flags
// Counts one play: kind 0 game start, 1 continue, 2 start after the entry screen.
void bookkeep_count_play(int kind);

// Files n coins under today's day, weekday and hour (local time), then saves.
void bookkeep_add_coins(int n);

// Daily words (test-mode screens).
int bookkeep_day_index(int month, int day);  // (month - 1) x 31 + day within 0..370
int bookkeep_day_count(uint32_t word);       // bits 0-29
int bookkeep_day_is_empty(uint32_t word);    // 1 when bit 30 is clear
// 1 when bit 31 differs from the parity of the current year (of the previous year with flag).
int bookkeep_day_is_stale(uint32_t word, int previous_year);

void bookkeep_active_time(int *hours, int *minutes, int *seconds);
int32_t bookkeep_autosave_left();  // frames until the next autosave (tests)
