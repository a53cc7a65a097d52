// Minimal bodies of the stage, collision, projectile and difficulty calls the game flow makes,
// until those modules land. The stage order and its emergency rules are complete here.
#include "game/flow_stub.h"

#include "core/settings.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "gfx/dlist.h"

namespace {
struct order_entry {
  uint8_t stage;
  int8_t light, emergency;
  int32_t bgm;
};
constexpr order_entry kDefaultOrder[] = {{2, 0, 0, 1},   {1, 0, 0, 7},  {8, 0, 2, 18}, {13, 1, 0, 13}, {12, 0, 0, 9},
                                         {3, 0, 1, 14},  {9, 0, 0, 20}, {6, 0, 1, 11}, {14, 0, 0, 9},  {5, 0, 2, 18},
                                         {4, 0, 0, 10},  {7, 0, 0, 21}, {255, 0, 0, 0}};
constexpr int kEventPos[12] = {0, 1, 3, 4, 6, 8, 10, 11, 5, 7, 2, 9};  // event n plays this entry
const order_entry *g_order = kDefaultOrder;
order_entry g_event[2];
int g_count = 12;

int8_t emergency_mark(int stage) {
  switch (stage) {
    case 3: case 6: return 1;
    case 5: case 8: return 2;
    default: return 0;
  }
}
}  // namespace

int stage_event_mode_on() {
  const int v = cfg_get_game_options()[5];
  return v >= 1 && v <= 12;
}
int stage_event_index() { return cfg_get_game_options()[5] - 1; }

void stage_order_select() {
  if (stage_event_mode_on()) {
    g_event[0] = kDefaultOrder[kEventPos[stage_event_index()]];
    g_event[1] = {255, 0, 0, 0};
    g_order = g_event;
  } else {
    g_order = kDefaultOrder;
  }
  g_count = 0;
  while (g_order[g_count].stage != 255) ++g_count;
}
int stage_order_count() { return g_count; }
int stage_order_stage(int pos) { return pos >= 0 && pos < g_count ? g_order[pos].stage : -1; }
int stage_order_bgm(int pos) { return pos >= 0 && pos < g_count ? g_order[pos].bgm : 0; }
int stage_order_emergency(int pos) { return pos >= 0 && pos < g_count ? g_order[pos].emergency : 0; }
int stage_emergency_flag() { return emergency_mark(game_get_stage_id()); }

int stage_emergency_allowed() {
  const int two = player_count_playing() >= 2;
  const int failed = game_any_stage_failed(game_get_route_pos());
  const int cards = cardsess_region_has_cards();
  switch (game_get_stage_id()) {
    case 3: return !failed;
    case 5: return cards ? two && player_any_card_medal_28() : two;
    case 6: return cards ? player_all_ranks_high() : two && !failed;
    case 8: return two;
    default: return 1;
  }
}
int32_t stage_hud_delay(int stage) { return stage >= 15 ? 0 : 30; }

void stage_map_load_start(int) {}
int stage_map_load_step() { return 1; }
void stage_scene_setup(int) {}
void stage_env_apply(int, int, const void *) {}
void proj_pool_reset() {}

void hit_frame_end() {
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
    for (display_object *o = h->first; o; o = o->next) {
      o->hit.hit_prev = o->hit.hit_now;
      o->hit.hit_now = 0;
    }
}

void diff_reset() {}
void diff_player_continue(int) {}
void diff_player_clear(int) {}

void ranking_fill_fallback() {}
int campath_get_current_path_id(int) { return -1; }
