// The white-out, smoke screen and final-countdown tint: recorded, nothing drawn yet.
#include "effect/fx_local.h"

void fx_spawn_whiteout(int) { fx_record("whiteout"); }
void fx_smoke_screen_start(int frames, int colour) {
  fx_record("smoke_screen_start", static_cast<float>(frames), static_cast<float>(colour));
}
void fx_final_countdown_start(int mode) { fx_record("final_countdown_start", static_cast<float>(mode)); }
