// Kill records, blast kills, the statistics of hits and kills, and the kill-class table.
#include "game/play_links.h"
#include "stage/actor.h"
#include "stage/area_progress.h"

#include "gfx/dlist.h"

#include <cmath>
#include <cstring>

namespace {
// Records who killed an actor and how, and turns hits and kills into statistics and score. The
// shot and blast setters pack cause, player and blast direction into kill_record; nobody dies at
// that moment. The actor pass later finds a cause in the record, moves the actor to DEAD and calls
// the counting functions. Kill class and score come from this table, looked up by the model's type
// name.
constexpr kill_class_row kKillClasses[kill_class_rows] = {
    {"car1", 3, 1000},  {"car2", 3, 2000},  {"car3", 3, 1000},   {"heli1", 4, 5000},
    {"heli2", 4, 5000}, {"heli3", 4, 10000}, {"man1", 1, 500},    {"man2", 1, 500},
    {"robo1", 2, 3000}, {"robo2", 2, 2000},  {"robo3", 2, 8000},  {"robo4", 2, 20000},
    {"quad1", 2, 10000},
};

// The player takes three bits above the two used for the cause, so player 3 gives 12. The mask
// keeps larger numbers out of the octant bits at 5 and up.
uint32_t player_bits(int player) { return (static_cast<uint32_t>(player) & 7u) << 2; }
}  // namespace

const kill_class_row *kill_class_table() { return kKillClasses; }

int kill_class_lookup(const char *type_name, int16_t *kill_class, int32_t *score) {
  *kill_class = 0;
  *score = 0;
  // A null or unknown name leaves class and score at 0 and returns 0.
  if (!type_name) return 0;
  for (const kill_class_row &r : kKillClasses)
    if (std::strcmp(r.type_name, type_name) == 0) {
      *kill_class = r.kill_class;
      *score = r.score;
      return 1;
    }
  return 0;
}

void actor_kill_class_set(actor *a) {
  kill_class_lookup(a->model ? actor_links_type_name(a->model) : nullptr, &a->kill_class,
                    &a->score);
}

void actor_set_shot_kill(actor *a, int player) { a->kill_record = kill_shot | player_bits(player); }
void actor_mark_shot_kill(int player, actor *a) { actor_set_shot_kill(a, player); }

int actor_blast_octant(float ax, float az, float bx, float bz) {
  float deg = std::atan2(ax - bx, az - bz) * (180.0f / 3.1415927f);
  // Coordinates that are not finite would make the integer conversion below undefined.
  if (!std::isfinite(deg)) return 0;
  if (deg < 0) deg += 360.0f;
  int oct = static_cast<int>(deg * 0.022222223f);
  // With a offset from b by 1 in x and 0.5 in z the angle is about 63.4 degrees, giving octant 1.
  // The mask folds an angle rounded up to 360 from 8 back to 0.
  return oct & 7;
}

// Height is ignored, since the direction is taken in the ground plane.
void actor_set_blast_kill(actor *a, int player, float x, float, float z) {
  uint32_t oct = static_cast<uint32_t>(actor_blast_octant(a->world_pos.x, a->world_pos.z, x, z));
  a->kill_record = kill_blast | player_bits(player) | (oct << 5);
}

void actor_blast_kill_category(actor *leader, int category, int player, float x, float y, float z,
                               float radius) {
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    actor *a = &pool[i];
    // Actors already in DEAD or DELETE are skipped, so their kill stays credited to the first
    // player.
    if (!a->used || a->state >= st_dead || a->category != category) continue;
    // Riders of the given leader are marked at any distance; the others must be closer than the
    // radius.
    bool hit = leader && a->leader == leader;
    if (!hit) {
      float dx = a->world_pos.x - x, dy = a->world_pos.y - y, dz = a->world_pos.z - z;
      float d2 = dx * dx + dy * dy + dz * dz;
      float d = d2 <= 0.0001f ? 0.01f : std::sqrt(d2);
      hit = d < radius;
    }
    if (hit) actor_set_blast_kill(a, player, x, y, z);
  }
}

void actor_blast_kill_area(actor *leader, int player, float x, float y, float z, float radius) {
  actor_blast_kill_category(leader, cat_er, player, x, y, z, radius);
}

int actor_is_killed(const actor *a) { return kill_cause(a->kill_record) != kill_alive; }
int actor_blast_hit_pending(const actor *a) { return kill_cause(a->kill_record) == kill_blast; }

int weapon_is_explosive(int c) { return c == 9 || c == 10 || c == 15 || c == 13 || c == 14; }

int actor_counts_for_stats(const actor *a) {
  if (area_cease_fire()) return 0;
  return a->category == cat_er || a->category == cat_ep || a->category == cat_eo ||
         a->category == cat_i;
}

void actor_count_hit(actor *a) {
  if (!actor_counts_for_stats(a) || !a->display) return;
  // The weapons listed in weapon_is_explosive are absent here, so their hits do not raise this
  // counter.
  switch (a->display->hit.record.weapon) {
  case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 11: case 12:
    stats_count(a->last_hitter, 6);
    break;
  default: break;
  }
}

void actor_count_kill(actor *a) {
  if (!actor_counts_for_stats(a)) return;
  int player = kill_player(a->kill_record);
  // Indexed by kill class; classes 3 and 4 map to 10 and 9, not in rising order. The score is
  // added even for class 0, which has no counter.
  static const int kCounter[5] = {-1, 7, 8, 10, 9};
  if (a->kill_class >= 1 && a->kill_class <= 4) stats_count(player, kCounter[a->kill_class]);
  stats_add_score(player, a->score);
}

void actor_count_head_shot(actor *a) {
  if (a->category != cat_er || !a->model || kill_cause(a->kill_record) != kill_shot) return;
  if (area_cease_fire()) return;
  if (actor_links_hit_joint_is(a->model, a->display, "N_head"))
    stats_count(kill_player(a->kill_record), 15);
}
