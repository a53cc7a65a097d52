// Minimal card, shot and camera-path bodies for the stage work.
#include "game/campath.h"
#include "game/player.h"
#include "game/stage_links.h"

namespace {
stage_links_state g_links{};
}

stage_links_state *stage_links_stub() { return &g_links; }
// The card facts come from the player slots until the card session lands.
int card_player_has_card(int p) {
  const player_slot *s = player_get_slot(p);
  return s && s->card_present;
}
int card_player_has_medal(int p, int medal) {
  const player_slot *s = player_get_slot(p);
  return s && s->card_present && medal >= 0 && medal < 32 && s->medals[medal];
}
int card_player_rank(int p) {
  const player_slot *s = player_get_slot(p);
  return s ? s->rank : 0;
}
