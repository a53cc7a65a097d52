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
int weapon_shot_sound(int w, int entry);  // sound of shot-sound entry 0..15 of weapon w
