// Minimal bodies of the camera-path calls the game flow makes, and the combat
// stand-in of the players' frame, until those modules land.
#include "game/flow_stub.h"

#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/player.h"
#include "game/stage_standin.h"
#include "gfx/camera.h"
#include "gfx/math.h"
#include "io/input.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/projectile.h"

#include <cmath>

// The stage start of the between-stage screens: the shots and the actors.
void combat_standin_start() {
  proj_pool_reset();
  actor_stage_start();
}


void stage_standin_set(int stage, int route_pos) {
  game_get_flow()->stage_id = static_cast<int8_t>(stage);
  game_get_flow()->route_pos = static_cast<int8_t>(route_pos);
}
