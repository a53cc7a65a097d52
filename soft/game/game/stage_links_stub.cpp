// Minimal card, shot and camera-path bodies for the stage work.
#include "game/campath.h"
#include "game/player.h"
#include "game/stage_links.h"

namespace {
stage_links_state g_links{};
}

stage_links_state *stage_links_stub() { return &g_links; }
