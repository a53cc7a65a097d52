// Test setters of the game flow's and the players' records: the stage and route position the
// flow reports, a gun off the screen, players waiting to continue.
#pragma once
#include "game/game_flow.h"
#include "game/player.h"

#include <cstdint>

inline void flow_set_stage(int stage, int route_pos) {
  game_get_flow()->stage_id = static_cast<int8_t>(stage);
  game_get_flow()->route_pos = static_cast<int8_t>(route_pos);
}

inline void player_set_gun_offscreen(int p, int on) {
  if (player_slot *s = player_get_slot(p)) s->gun_offscreen = static_cast<uint8_t>(on != 0);
}

// `count` slots that do not play wait to continue; the rest of them stay idle.
inline void player_set_continuing(int count) {
  for (int i = kPlayers - 1; i >= 0; --i) {
    player_slot *s = player_get_slot(i);
    if (s->state == kSlotContinue) s->state = kSlotIdle;
  }
  for (int i = kPlayers - 1; i >= 0 && count > 0; --i) {
    player_slot *s = player_get_slot(i);
    if (s->state == kSlotIdle) {
      s->state = kSlotContinue;
      --count;
    }
  }
}
