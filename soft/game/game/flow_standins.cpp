// Minimal bodies of the screens the game flow runs before they land: each ends after a fixed
// number of frames so that a game runs from the attract through its stages to its end.
#include "core/bookkeep.h"
#include "core/settings.h"
#include "game/attract.h"
#include "game/campath.h"
#include "game/ending.h"
#include "game/entry.h"
#include "game/flow_stub.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/play_links.h"
#include "game/player_control.h"
#include "game/ranking.h"
#include "game/results.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/matrix_stack.h"

#include <cstring>

namespace {
constexpr int kScreenFrames = 30;  // every stand-in screen ends after this many frames

// A screen that only counts its frames.
struct timed_screen {
  int frames = 0;
  void init() { frames = 0; }
  int step() { return ++frames >= kScreenFrames ? 1 : 0; }
};
timed_screen g_entry;
}  // namespace

// ---- entry ------------------------------------------------------------------------------------
void entry_screen_init() { g_entry.init(); }
int entry_screen_step() {
  if (!g_entry.step()) return 0;
  if (!stage_event_mode_on()) {
    int mask = 0;
    for (int i = 0; i < kPlayers; ++i)
      if (player_is_playing(i)) mask |= 1 << i;
    bookkeep_start_game(mask);
  }
  return 1;
}
