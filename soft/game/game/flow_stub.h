// What the game flow calls of the projectile and difficulty modules before they land: minimal
// bodies in flow_stub.cpp. The stage's own calls come from its headers.
#pragma once
#include <cstdint>

#include "stage/hit.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_map.h"
#include "stage/stage_start.h"
#include "stage/stage_table.h"

void proj_pool_reset();

void diff_reset();
void diff_player_continue(int player);
void diff_player_clear(int player);
