// Minimal bodies of the weapon columns, the rank and grade pictures and the local ranking entry
// that the HUD and the results call, until their own code lands.
#include "core/sound.h"
#include "game/hud.h"
#include "game/hud_links.h"
#include "game/ranking.h"
#include "game/weapon.h"
#include "gfx/model_files.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"

#include <cstdio>
#include <cstring>

namespace {
// Answers fixed per-weapon questions from constant tables and puts rank and grade names and
// pictures on screen. A weapon, rank or grade number first passes through a small range helper, so
// a number outside the table still picks an existing entry. Pictures are looked up by name in the
// "GCMN" pack on each call and handed to the 2D queue. No state is kept between calls, so they can
// come in any order.
constexpr const char *kIcons[kWeaponRows] = {
    "ZL_BTR01",  "ZL_SSR01",    "ZL_SILENT01", "ZL_BURST01", "ZL_FLA01",   "ZL_MCG01",    "ZL_MCGSB01",
    "ZL_STG01",  "ZL_STGFLA01", "ZL_BOZIA01",  "ZL_BOZIB01", "ZL_SNP01",   "ZL_SNPPWR01", "ZL_STINA01",
    "ZL_STINB01", "ZL_GRNHND01", "ZL_GRNSTN01", "ZL_BOMBFL01", "ZL_BOMBSM01", "ZL_ICBM01"};
constexpr int kReload[kWeaponRows] = {1, 254, 1, 1, 1, 255, 255, 5, 5, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
constexpr int kVoice[kWeaponRows] = {600, 936, 620, 937, 938, 605, 601, 603, 939, 607,
                                     607, 946, 947, 940, 941, 609, 611, 613, 614, 943};
// Sound ids by event row and player column, so each player has an own id: row 2 for player 1 gives
// 27.
constexpr int kRows[11][4] = {{15, 16, 17, 18},     {20, 21, 22, 23},     {24, 27, 30, 33},     {38, 39, 40, 41},
                              {25, 28, 31, 34},     {26, 29, 32, 35},     {196, 198, 200, 202}, {197, 199, 201, 203},
                              {206, 207, 208, 209}, {162, 163, 164, 165}, {166, 167, 168, 169}};
// An unknown weapon falls back to row 0 and is not clamped to the nearest end: both -1 and 20 give
// 0.
int row(int w) { return w >= 0 && w < kWeaponRows ? w : 0; }
constexpr const char *kShort[20] = {"E-1", "E-2", "PFC", "CPL", "SGT", "SSGT", "MSG", "WOI", "2Lt", "Lt",
                                    "CPt", "Maj", "LCL", "COl", "BG",  "MG",   "LG",  "Gen", "FM",  "FM"};
constexpr const char *kGrades[7] = {"ZL_RANKE", "ZL_RANKD", "ZL_RANKC", "ZL_RANKB", "ZL_RANKA", "ZL_RANKS", "ZL_RANKSS"};
// Unlike row(), this clamps to the nearer end, so 25 gives 19 and -3 gives 0.
int rk(int r) { return r < 0 ? 0 : r > 19 ? 19 : r; }
int gr(int g) { return g < 0 ? 0 : g > 6 ? 6 : g; }
model_handle rank_model(int r) {
  char name[16];
  // The clamp keeps the number at two digits, so the longest name is 9 characters and fits the
  // 16-byte buffer; rank 7 gives "ZL_RANK07".
  std::snprintf(name, sizeof name, "ZL_RANK%02d", rk(r));
  return mdl_find_model("GCMN", name);
}
}  // namespace

void weapon_play_sound_row(int player, int r) {
  if (player >= 0 && player < 4 && r >= 0 && r < 11) snd_play_se(kRows[r][player]);
}
const char *weapon_icon(int w) { return kIcons[row(w)]; }
// The test uses the corrected row, so a weapon out of range gets the same sprite as weapon 0.
const char *weapon_reload_sprite(int w) { return row(w) <= 5 || row(w) == 11 || row(w) == 12 ? "ZL_NEWRELOAD02" : "ZL_REGRNHND"; }
int weapon_reload_kind(int w) { return kReload[row(w)]; }
int weapon_pickup_voice(int w) { return kVoice[row(w)]; }

int rank_print_name(int rank, int mode, uint32_t flags, int, int x, int y, uint32_t colour) {
  text_print_at(mode, flags, colour, x, y, "%s", kShort[rk(rank)]);
  // The length counts the characters of the short name, not pixels.
  return static_cast<int>(std::strlen(kShort[rk(rank)]));
}
void rank_draw(int rank, int x, int y, uint32_t colour) {
  prim2d_queue_model(static_cast<float>(x), static_cast<float>(y), 0, rank_model(rank), colour, 6);
}
void rank_draw_scaled(int rank, int x, int y, uint32_t colour, float scale) {
  prim2d_queue_model_scaled(static_cast<float>(x), static_cast<float>(y), 0, rank_model(rank), colour, scale, scale, scale, 6);
}
void grade_draw(int grade, int x, int y, int alpha) { grade_draw_scaled(grade, x, y, alpha, 1.0f); }
void grade_draw_scaled(int grade, int x, int y, int alpha, float scale) {
  // Clamping comes before the shift, because a larger value would lose its upper bits: 256 would
  // turn into alpha 0, whereas here it becomes 255.
  const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) << 24;
  const model_handle h = mdl_find_model("GCMN", kGrades[gr(grade)]);
  // The colour holds alpha alone, so this copy is black; it is queued ahead of the white one.
  prim2d_queue_model_scaled(static_cast<float>(x + 1), static_cast<float>(y + 1), 0, h, a, scale, scale, scale, 6);
  prim2d_queue_model_scaled(static_cast<float>(x), static_cast<float>(y), 0, h, a | 0xffffffu, scale, scale, scale, 6);
}
void grade_draw_rotated(int grade, int x, int y, int alpha, float rx, float ry, float rz) {
  const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) << 24;
  prim2d_queue_model_rotated(static_cast<float>(x), static_cast<float>(y), 0, mdl_find_model("GCMN", kGrades[gr(grade)]),
                             a | 0xffffffu, rx, ry, rz, 6);
}

