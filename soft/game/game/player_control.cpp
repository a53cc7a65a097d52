// The gun read of every frame: the sensors' sight and the guns' switches into the slots.
#include "game/player_control.h"

#include "game/player.h"
#include "gfx/display.h"
#include "io/gunsensor.h"
#include "io/input.h"

namespace {
// Each frame, every player's gun reading and switch states are copied into that player's slot,
// where the stage's gun frame picks them up. Sensor positions are scaled to pixels and limited to
// the signed 16-bit range, with NaN ending at -32768. Switch results are stored as plain 0 or 1.
int16_t to16(float v) {
  if (!(v > -32768.0f)) return -32768;  // NaN and below
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}
}  // namespace

void player_read_guns() {
  const int width = gfx_get_total_width() > 0 ? gfx_get_total_width() : 1280;
  for (int p = 0; p < kPlayers; ++p) {
    player_slot &s = *player_get_slot(p);
    float x = 0, y = 0;
    int off = 0, rx = 0, ry = 0;
    gunsensor_read_gun(p, &x, &y, &off, &rx, &ry);
    if (off) {
      s.gun_offscreen = 1;
      s.sight_alpha = 128;
      // Parks the sight left of and above pixel 0.
      s.raw_x = s.raw_y = s.sight_x = s.sight_y = -100;
    } else {
      s.gun_offscreen = 0;
      s.sight_alpha = 255;
      s.raw_x = s.sight_x = to16(x * static_cast<float>(width));
      s.raw_y = s.sight_y = to16(y * 480.0f);
    }
    // Switches go in pairs per player: p = 2 reads start from 4 and trigger from 5.
    s.start_pressed = static_cast<uint8_t>(input_switch_pressed(2 * p) != 0);
    s.start_held = static_cast<uint8_t>(input_get_switch(2 * p) != 0);
    s.trigger_pressed = static_cast<uint8_t>(input_switch_pressed(2 * p + 1) != 0);
    s.trigger_held = static_cast<uint8_t>(input_get_switch(2 * p + 1) != 0);
    s.option_pressed = static_cast<uint8_t>(input_player_opt_pressed(p) != 0);
    s.option_held = static_cast<uint8_t>(input_get_player_opt(p) != 0);
    s.shoulder_pressed = static_cast<uint8_t>(input_player_shoulder_pressed(p) != 0);
    s.shoulder_held = static_cast<uint8_t>(input_get_player_shoulder(p) != 0);
    s.gundata_pressed = static_cast<uint8_t>(input_player_gundata_pressed(p) != 0);
    s.gundata_held = static_cast<uint8_t>(input_get_player_gundata(p) != 0);
    // Must follow the off-screen branch, since it overrides the 128 set there when the shield is
    // 0.
    if (s.shield == 0) s.sight_alpha = 255;
  }
}
