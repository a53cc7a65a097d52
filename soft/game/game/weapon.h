// The weapon table: the fields the player slots read.
#pragma once
#include <cstdint>

constexpr int kWeaponRows = 20;
struct weapon_def {
  const char *name;
  uint8_t magazine;
  uint8_t fire_interval;
};
const weapon_def *weapon_get(int w);  // rows 0..19; any other value gives row 0
void weapon_play_sound_row(int player, int row);  // the player sound table
const char *weapon_icon(int w);           // "GCMN" picture of the weapon's icon
const char *weapon_reload_sprite(int w);  // "GCMN" picture of its reload prompt
int weapon_reload_kind(int w);            // 255: no reload (dropped when empty)
int weapon_pickup_voice(int w);
// The shot sound of weapon w fired by `player` with `playing` players playing.
int weapon_shot_sound(int w, int playing, int player);
