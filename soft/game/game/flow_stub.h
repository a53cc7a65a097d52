// The stage, collision, projectile and difficulty calls of the game flow, and the combat stand-in
// of the players' frame (flow_stub.cpp) until the camera paths and weapons land.
#pragma once
#include <cstdint>

#include "stage/hit.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_map.h"
#include "stage/stage_start.h"
#include "stage/stage_table.h"

#include "stage/difficulty.h"
#include "stage/projectile.h"

void combat_standin_start();  // stage start: shots, actors, the camera walk
void combat_standin_frame();  // every stage frame: the camera walk, one shot per trigger press
void combat_standin_shots();
