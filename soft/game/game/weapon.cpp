// The weapon table and the weapon sound rows.
#include "game/weapon.h"

#include "core/sound.h"
#include "game/player.h"

namespace {
// An array member can't be initialised from a named array, so these macros expand to braced lists
// of sixteen: four groups, for one to four players playing, of four player columns. ONE repeats
// the same four sounds in every group; the rifle lists switch to another set from three players
// up.
#define ONE(a, b, c, d) {a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d}
#define RIFLE {265, 266, 186, 268, 265, 266, 186, 268, 176, 181, 186, 191, 176, 181, 186, 191}
#define RIFLE2 {265, 266, 267, 268, 265, 266, 267, 268, 176, 181, 186, 191, 176, 181, 186, 191}
constexpr const char *kReloadRifle = "ZL_NEWRELOAD02";
// A row's position is the weapon number, and weapon_counts_shots and weapon_is_rifle test those
// numbers directly, so inserting or moving a row means changing them too. Fewer rows than
// kWeaponRows would still compile and leave the last ones with null names and fire functions.
const weapon_def kWeapons[kWeaponRows] = {
    {"ASSAULT RIFLE", 24, 2, shot_fire_bullet, 100, 1, 4, 0, 1, 0, RIFLE, kReloadRifle, "ZL_BTR01", 600},
    {"ASSAULT RIFLE SSR", 32, 2, shot_fire_bullet, 100, 1, 4, 0, 254, 0, RIFLE2, kReloadRifle, "ZL_SSR01", 936},
    {"SILENCER", 32, 2, shot_fire_bullet, 100, 1, 4, 0, 1, 0, ONE(300, 301, 302, 304), kReloadRifle, "ZL_SILENT01", 620},
    {"3BURST", 36, 2, shot_fire_bullet, 100, 1, 4, 2, 1, 0, ONE(177, 182, 187, 192), kReloadRifle, "ZL_BURST01", 937},
    {"FULL AUTO", 24, 2, shot_fire_bullet, 100, 1, 4, 1, 1, 0, ONE(177, 182, 187, 192), kReloadRifle, "ZL_FLA01", 938},
    {"MACHINE GUN", 100, 2, shot_fire_bullet, 100, 1, 4, 1, 255, 0, ONE(177, 182, 187, 192), kReloadRifle, "ZL_MCG01", 605},
    {"SUB MACHINE GUN", 50, 2, shot_fire_bullet, 100, 1, 4, 1, 255, 0, ONE(177, 182, 187, 192), "ZL_RESB", "ZL_MCGSB01", 601},
    {"SHOT GUN", 7, 30, shot_fire_shotgun, 3, 1, 20, 0, 5, 0.07f, ONE(180, 185, 190, 195), "ZL_RESTG", "ZL_STG01", 603},
    {"AUTO SHOT GUN", 7, 15, shot_fire_shotgun, 3, 1, 20, 1, 5, 0.07f, ONE(180, 185, 190, 195), "ZL_RESTG", "ZL_STGFLA01", 939},
    {"ROCKET LUNTHER", 1, 30, shot_fire_rocket, 3, 1, 60, 0, 255, 5, ONE(178, 183, 188, 193), "ZL_REBOZI", "ZL_BOZIA01", 607},
    {"ROCKET LUNTHER", 3, 30, shot_fire_rocket, 3, 1, 60, 0, 255, 5, ONE(178, 183, 188, 193), "ZL_REBOZI", "ZL_BOZIB01", 607},
    {"20 SCOPE RIFLE", 12, 2, shot_fire_bullet, 100, 2.5f, 4, 0, 255, 0, RIFLE2, kReloadRifle, "ZL_SNP01", 946},
    {"40 SCOPE RIFLE", 12, 2, shot_fire_bullet, 100, 4, 4, 0, 255, 0, RIFLE2, kReloadRifle, "ZL_SNPPWR01", 947},
    {"HOMING MISSILE 1", 3, 30, shot_fire_missile, 0.5f, 1, 90, 0, 255, 1, ONE(179, 184, 189, 194), "ZL_RESTIN", "ZL_STINA01", 940},
    {"HOMING MISSILE 2", 3, 30, shot_fire_missile, 1, 1, 150, 0, 255, 5, ONE(179, 184, 189, 194), "ZL_RESTIN", "ZL_STINB01", 941},
    {"HAND GRENADE", 3, 30, shot_fire_grenade, 1, 1, 60, 0, 255, 8, ONE(245, 246, 247, 248), "ZL_REGRNHND", "ZL_GRNHND01", 609},
    {"STUN GRENADE", 1, 2, shot_fire_stun, 100, 1, 4, 0, 255, 0, ONE(245, 246, 247, 248), "ZL_REGRNSTN", "ZL_GRNSTN01", 611},
    {"FLARE BOM", 1, 2, shot_fire_flare, 100, 1, 300, 0, 255, 0, ONE(240, 241, 242, 243), "ZL_REGRNHND", "ZL_BOMBFL01", 613},
    {"SMOKE BOM", 1, 2, shot_fire_smoke, 100, 1, 150, 0, 255, 0, ONE(240, 241, 242, 243), "ZL_REGRNHND", "ZL_BOMBSM01", 614},
    {"XXX", 1, 2, shot_fire_strike, 100, 1, 4, 0, 255, 0, ONE(176, 181, 186, 191), "ZL_REICBM", "ZL_ICBM01", 943},
};
#undef ONE
#undef RIFLE
#undef RIFLE2

constexpr int kSoundRows = 11;
// Rows are sounds, columns players. Some rows step by three from player to player (24, 27, 30,
// 33), so a number can't be worked out as the row's first entry plus the player.
constexpr int kSoundTable[kSoundRows][kPlayers] = {
    {15, 16, 17, 18},     {20, 21, 22, 23},     {24, 27, 30, 33},     {38, 39, 40, 41},
    {25, 28, 31, 34},     {26, 29, 32, 35},     {196, 198, 200, 202}, {197, 199, 201, 203},
    {206, 207, 208, 209}, {162, 163, 164, 165}, {166, 167, 168, 169},
};
}  // namespace

// Never null, so the functions below dereference the result unchecked.
const weapon_def *weapon_get(int w) { return &kWeapons[w >= 0 && w < kWeaponRows ? w : 0]; }

int weapon_sound_row(int player, int row) {
  if (player < 0 || player >= kPlayers || row < 0 || row >= kSoundRows) return -1;
  return kSoundTable[row][player];
}
// A pair outside the table comes back as -1 and plays nothing.
void weapon_play_sound_row(int player, int row) {
  const int id = weapon_sound_row(player, row);
  if (id >= 0) snd_play_se(id);
}
// These are the rows whose fire function is shot_fire_bullet.
int weapon_counts_shots(int w) { return (w >= 0 && w <= 6) || w == 11 || w == 12; }
// The scope rifles, rows 11 and 12, do not count here despite their names.
int weapon_is_rifle(int w) { return w >= 0 && w <= 4; }
// Out-of-range arguments fall back separately: playing to the one-player group, player to the
// first column, w to row 0. With weapon 0, three playing and player 1, the group is 2, the index 2
// * 4 + 1 = 9 and the sound 181.
int weapon_shot_sound(int w, int playing, int player) {
  const int group = playing >= 1 && playing <= 4 ? playing - 1 : 0;
  const int p = player >= 0 && player < kPlayers ? player : 0;
  return weapon_get(w)->shot_sounds[group * 4 + p];
}

const char *weapon_icon(int w) { return weapon_get(w)->icon; }
const char *weapon_reload_sprite(int w) { return weapon_get(w)->reload_sprite; }
// A bad weapon number reads row 0 and so returns 1, not kReloadNone.
int weapon_reload_kind(int w) { return weapon_get(w)->reload_kind; }
int weapon_pickup_voice(int w) { return weapon_get(w)->pickup_voice; }
