// The tests' setters of the player facts the combat pass reads.
#include "game/play_links.h"
#include "game/player.h"

void player_set_gun_offscreen(int p, int on) {
  if (player_slot *s = player_get_slot(p)) s->gun_offscreen = static_cast<uint8_t>(on != 0);
}
// `count` slots that do not play wait to continue; the rest of them stay idle.
void player_set_continuing(int count) {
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
