// The weapon table (20 rows), the weapon sound rows and the players' shots.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct display_object;
struct actor;

constexpr int kWeaponRows = 20;
using weapon_fire_fn = void (*)(int player, int weapon, const vec3 *direction);

// Fire modes.
constexpr uint8_t kFireSingle = 0, kFireAuto = 1, kFireBurst = 2;
// Reload kinds besides frames per cartridge.
constexpr uint8_t kReloadWhole = 254, kReloadNone = 255;

struct weapon_def {
  const char *name;
  uint8_t magazine;
  uint8_t fire_interval;
  weapon_fire_fn fire;
  float speed;       // shot displacement per frame as a multiple of the direction
  float scope_zoom;
  int32_t lifetime;  // frames a shot flies, or its effect's duration
  uint8_t fire_mode;
  uint8_t reload_kind;  // frames per cartridge; kReloadWhole; kReloadNone (dropped when empty)
  float spread;         // shotgun spread per axis; blast radius of rockets and hand grenades
  int32_t shot_sounds[16];  // (playing players - 1) * 4 + player
  const char *reload_sprite;  // "GCMN" model of the HUD's reload prompt
  const char *icon;           // "GCMN" model of the weapon icon
  int32_t pickup_voice;
};
const weapon_def *weapon_get(int w);  // rows 0..19; any other value gives row 0
void weapon_play_sound_row(int player, int row);  // the player sound table
const char *weapon_icon(int w);           // "GCMN" picture of the weapon's icon
const char *weapon_reload_sprite(int w);  // "GCMN" picture of its reload prompt
int weapon_reload_kind(int w);            // 255: no reload (dropped when empty)
int weapon_pickup_voice(int w);
// The shot sound of weapon w fired by `player` with `playing` players playing.
int weapon_shot_sound(int w, int playing, int player);
int weapon_sound_row(int player, int row);        // the sound number; -1 outside the table
int weapon_counts_shots(int w);                   // 0-6, 11, 12
int weapon_is_rifle(int w);                       // 0-4

void shot_fire_bullet(int player, int weapon, const vec3 *dir);
void shot_fire_shotgun(int player, int weapon, const vec3 *dir);
void shot_fire_pellet(int player, int weapon, const vec3 *dir);
void shot_fire_rocket(int player, int weapon, const vec3 *dir);
void shot_fire_missile(int player, int weapon, const vec3 *dir);
void shot_fire_grenade(int player, int weapon, const vec3 *dir);
void shot_fire_stun(int player, int weapon, const vec3 *dir);
void shot_fire_flare(int player, int weapon, const vec3 *dir);
void shot_fire_smoke(int player, int weapon, const vec3 *dir);
void shot_fire_strike(int player, int weapon, const vec3 *dir);

void shot_blast(int player, int weapon, const vec3 *centre, float radius);
void shot_stun_enemies(int frames);
actor *shot_find_homing_target(const vec3 *direction, const vec3 *position);
