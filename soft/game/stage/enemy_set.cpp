// Enemy-set data and the area block (the framework's side; the loader fills the rest).
#include "stage/enemy_set.h"

#include "game/campath.h"

#include <cmath>

namespace {
area_block g_area{};
}

area_block *actor_area() { return &g_area; }
void actor_set_boss_phase(int phase) { g_area.boss_phase = static_cast<uint8_t>(phase); }

stage_progress actor_stage_progress() {
  stage_progress p{};
  p.cur_area = g_area.area_marker;
  p.area_frame = campath_area_frames();
  p.cur_path = g_area.path_id;
  const float d = campath_distance() * 100.0f;
  p.marker_distance = std::isfinite(d) && d > 0 ? static_cast<int32_t>(d) : 0;
  if (p.marker_distance <= 200) p.marker_distance = 0;
  p.boss_down = g_area.boss_phase;
  return p;
}

void actor_area_sync() {}
void actor_enemy_set_load() {
  g_area = area_block{};
  g_area.path_id = -1;
  g_area.marker_index = -1;
}
void actor_create_objects(actor *) {}
void actor_shadow_create(actor *) {}
void actor_shadow_update(actor *) {}
void actor_shadow_release(actor *) {}
