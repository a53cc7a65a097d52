// The stage, collision, projectile and difficulty calls of the game flow, and the between-stage
// screens' stage start (flow_stub.cpp).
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

void combat_standin_start();  // stage start: shots, actors
