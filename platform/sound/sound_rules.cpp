// Gain and pan rules of the sound library.
#include "platform/sound/sound_local.h"

#include <algorithm>
#include <cmath>

double sound_master_gain(int volume) { return std::clamp(volume, 0, 30) / 30.0; }

double sound_centibel_gain(long centibels) {
  if (centibels <= -10000) return 0.0;
  if (centibels >= 0) return 1.0;
  return std::pow(10.0, static_cast<double>(centibels) / 2000.0);
}

sound_sides sound_pan_sides(long pan) {
  double p = static_cast<double>(std::clamp(pan, 0L, 127L));
  constexpr double kCentre = 63.5;
  sound_sides s{255, 255};
  if (p < kCentre) s.right = static_cast<uint8_t>(std::lround(255.0 * p / kCentre));
  else if (p > kCentre) s.left = static_cast<uint8_t>(std::lround(255.0 * (127.0 - p) / kCentre));
  return s;
}

int sound_mix_volume(double gain) {
  return static_cast<int>(std::lround(128.0 * std::clamp(gain, 0.0, 1.0)));
}
