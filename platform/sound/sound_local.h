// Gain and pan rules of the sound library, shared by its builds and its tests.
#pragma once
#include <cstdint>

struct sound_sides {
  uint8_t left, right;  // 0..255, 255 = unchanged
};

// Master volume 0..30 as an amplitude factor 0..1 (clamped).
double sound_master_gain(int volume);
// Hundredths of a decibel -10000..0 as an amplitude factor (clamped; -10000 and below: 0).
double sound_centibel_gain(long centibels);
// Pan 0..127 (clamped) as a balance: the far side is attenuated, the near side stays at 255.
sound_sides sound_pan_sides(long pan);
// An amplitude factor 0..1 as a mixer volume 0..128.
int sound_mix_volume(double gain);
