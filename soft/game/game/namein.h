// Name entry: the kana and Latin character grids, the profile pad, the name checks against the
// refusal lists, the title table, and the ranking's name entry. "MAIN LOOP" only.
#pragma once
#include <cstdint>

#include "game/namein_labels.h"
#include "game/ranking_default.h"

// One key of a character grid; centre in pixels of the two-screen area.
enum : uint16_t { kKeyCharacter = 0, kKeyBack = 1, kKeyEnd = 2 };
struct namein_key {
  const char *label;
  uint16_t code, kind, half_w, half_h;
  int16_t x, y;
};
constexpr int kNameinKanaKeys = 83;   // codes 0..80, 81 BACK, 82 END
constexpr int kNameinLatinKeys = 54;  // codes 0..51, 52 BACK, 53 END
const namein_key *namein_kana_keys();
const namein_key *namein_latin_keys();
const namein_key *namein_grid_keys(int *count);  // the grid of the language in force

// One key of the sex and age pad; x from the left edge of the player's lane.
enum : uint8_t { kPadMale = 0, kPadFemale = 1, kPadDigit = 2, kPadBack = 3, kPadOk = 4 };
struct profile_key {
  const char *label_jp, *label_en;
  uint8_t code, kind, half_w, half_h;
  int16_t x, y;
};
constexpr int kProfileKeys = 14;
const profile_key *profile_pad_keys();

// Titles 0..33: Japanese, language 7 and every other language. Null outside 0..33.
constexpr int kPlayerTitles = 34;
struct player_title {
  const char *japanese, *language7, *other;
};
const player_title *player_title_entry(int code);
// The title's text for a language; a code outside 0..33 gives player p's default title 30 + p.
const char *player_title_text(int code, int p, int language);

// Refusal lists: ordered words ended by an empty entry (kana words as Shift-JIS).
const char *const *namein_refusal_kana();
const char *const *namein_refusal_latin();
const char *const *namein_refusal_kana_utf8();  // the kana words as written (UTF-8)
constexpr int kRefusalKanaWords = 229;
constexpr int kRefusalLatinWords = 138;

// Name checks of five codes (255 empty): -1 nothing typed, 1 refused, 0 accepted. The Latin check
// folds lower case (26..51) to capitals first.
int namein_check_kana(const uint8_t *name5);
int namein_check_latin(const uint8_t *name5);
int namein_check_kana_player(int p);  // player p's entered name
int namein_check_latin_player(int p);

// Per-player entries of the profile screen.
struct entry_name {
  uint8_t sex;  // 1 male, 0 female, 255 not chosen
  uint8_t age;  // 255 not set
  uint8_t name[5];
};
entry_name *namein_entry(int p);  // null outside 0..3
void profile_reset_states();
void namein_reset_states();
int profile_entry_player(int p);  // 1 when p has nothing (more) to do in this phase
int namein_grid_player(int p);

// The ranking's team-name entry by the game's best player.
void ranking_namein_init();
int ranking_namein_frame();  // 1 when done (after the fade-out)
void ranking_namein_copy_name(ranking_row *row);

// The pulsing alpha of bars and highlights for a screen's count-down t: 96..192.
uint8_t namein_pulse_alpha(int t);

// Drawing and sound seam of the name-entry and ranking screens (tests record through it); null
// restores the real calls.
struct namein_links {
  void (*text)(int mode, uint32_t flags, uint32_t argb, int x, int y, float sx, float sy, const char *text);
  void (*model)(const char *pack, const char *model, float x, float y, float depth, uint32_t argb, float sx,
                float sy, float sz, float ry, int dest_blend);
  void (*fill)(float x1, float y1, float x2, float y2, uint32_t argb, int layer, int dest_blend);
  void (*se)(int id);
  void (*bgm)(int id, int a, int b, int extended);
  void (*request_pack)(const char *pack);
  int (*pack_loaded)();
};
void namein_set_links(const namein_links *links);
const namein_links &namein_io();
