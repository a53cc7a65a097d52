// The enemy shot's work record and the shot internals the spawners and tests share.
#pragma once
#include "gfx/dlist.h"
#include "gfx/math.h"

#include <cstdint>

struct actor;

constexpr int eshot_rows = 10;
constexpr int eshot_types = 14;  // 0..10, 12, 13 (11 has no row of its own)
constexpr int eshot_work_kind = 1;

enum : uint8_t { eshot_to_hit = 1, eshot_tested = 2, eshot_near_mark = 4 };

struct eshot_record {
  uint8_t row, flags;
  int8_t type, target;
  uint8_t life, side, offscreen, near, close_sound, pattern, owner_id;
  int16_t owner_slot;
  int32_t count, frames;
  vec3 delta, base, trail;
  actor *owner;
  uint32_t owner_gen;
  vec3 offset;
  vec3 target_pos;  // the RPG dive's turning point; the tracking shot's last anchor
  vec3 aim_dir, launch_dir;
};
static_assert(sizeof(eshot_record) <= dlist_work_bytes[eshot_work_kind]);

eshot_record *eshot_of(display_object *d);  // null without a shot record
eshot_record *eshot_take_work(display_object *d);
void eshot_bookkeeping(display_object *d, eshot_record *r);
int eshot_impact_test(display_object *d, eshot_record *r);  // 1: blocked or shot down
int32_t eshot_finish(display_object *d, eshot_record *r);
void eshot_count_lesson_rocket();
int eshot_counter();
