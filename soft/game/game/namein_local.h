// State shared by the name grid, the profile pad and the ranking's name entry.
#pragma once
#include <cstdint>

#include "game/namein.h"

struct player_slot;

// Per key: the label's scale (0.2 when shot, growing 0.2 a drawn frame below 1.0) and the hovered
// flag (set by the hit test, cleared after the key is drawn).
struct key_anim {
  float scale;
  uint8_t hovered;
};

struct grid_state {
  uint16_t timer, done_count, end_count, message_count;
  uint8_t done, cursor, message, bar_alpha;
};

struct profile_state {
  uint16_t timer, end_count;
  uint8_t done, cursor, age_digits[2], bar_alpha;
};

constexpr uint32_t kWhite = 0xFFFFFFu, kYellow = 0xFFFF00u, kRed = 0xFF0000u, kBlack = 0x000000u;
inline uint32_t with_alpha(uint32_t rgb, int alpha) { return static_cast<uint32_t>(alpha & 0xFF) << 24 | (rgb & 0xFFFFFFu); }

extern key_anim g_grid_anim[kNameinKanaKeys];
extern entry_name g_entry[4];
extern grid_state g_grid[4];

// The grid of the language in force with its labels (highlights red at hover_alpha).
void namein_draw_grid(int alpha, int hover_alpha);
// The hit test of one key by player p: hovered on the sight, 1 when the trigger went down on it
// (scale 0.2 and sound 5 then).
int namein_key_hit(const player_slot &s, int x, int y, int half_w, int half_h, key_anim *anim);
// The sight of player p at (x, y), strong smoothing, the shot sound on a trigger press.
void namein_draw_sight(int p, int x, int y);
// The default team name in the language in force.
void namein_default_name(uint8_t *name5);
// The text of five codes through the language's labels ("" codes skipped); its length.
int namein_name_text(const uint8_t *name5, bool japanese, char *out, int out_size);
// The count-down digits of a timer at (x, y): black one pixel below, red above.
void namein_draw_countdown(int x, int y, int seconds);
