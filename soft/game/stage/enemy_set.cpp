// Enemy-set data and the area block (the framework's side; the loader fills the rest).
#include "stage/enemy_set.h"

namespace {
area_block g_area{};
}

area_block *actor_area() { return &g_area; }
void actor_set_boss_phase(int phase) { g_area.boss_phase = static_cast<uint8_t>(phase); }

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
