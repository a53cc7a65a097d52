// The national ranking board of the attract cycle.
#pragma once
#include <cstdint>

#include "net/requests.h"

void rankboard_init(int first_cycle);
int rankboard_step();  // 1 when the board has ended

struct rankboard {
  uint8_t offline = 0, promo = 0, ranking_held = 0;  // ranking_held is kept by the init
  int32_t promo_frames = 0, hold = 0, total_frames = 0;
  uint8_t state = 0;
  uint32_t flags = 0;  // bit 0 ranking ready, bit 1 stage map loaded, bit 2 scene set up
  int32_t fade = 0;
  int32_t showing = 0;    // kept: +1 each time the board is shown
  int32_t division = -1;  // the cabinet's division 1..7, or -1 for the national view
  int32_t first_cycle = 0;
  float promo_scale = 4.0f;
  uint8_t baked = 0;
  uint8_t record[kNationalRankBytes] = {};  // kept
};
rankboard *rankboard_get();

void rankboard_layout_init();
void rankboard_bake_ranking_text(int division);
void rankboard_bake_promo_text();
void rankboard_draw_national_frames();
void rankboard_draw_division_frames();
void rankboard_draw_promo();

// Row i of a ranking record (texts terminated within their fields) and the lieutenant-general
// (which 0, at most 10) and major-general (1, at most 15) counts.
national_rank_row rankboard_row(const uint8_t *record, int i);
int rankboard_count(const uint8_t *record, int which);
int rankboard_cabinet_division();  // 1..7 from the SETTING AREA, else -1

// The background and the baked strings, replaceable by tests.
struct rankboard_links {
  void (*map_start)(int stage);
  int (*map_step)();  // 1 loaded, 0 loading, negative failed
  int (*common_set_step)();
  void (*scene_setup)();
  void (*scene_frame)();  // camera path, actors, objects, the screens' cameras
  void (*text)(int x, int y, uint32_t flags, const char *text);  // one string of the baked layer
};
void rankboard_set_links(const rankboard_links *links);  // null: the real loaders
void rankboard_reset_for_tests();
