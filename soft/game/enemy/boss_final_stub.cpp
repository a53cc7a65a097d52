// The final boss's regime and clear until the last stage's boss lands.
#include "core/sound.h"
#include "enemy/enemy.h"

namespace {
int g_mode = 0;
}
int boss_last_stage_mode() { return g_mode; }
void boss_last_stage_mode_set(int mode) { g_mode = mode; }
void stage7_boss_clear() { snd_play_se(282); }
