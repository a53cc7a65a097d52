// Boss parts, weak-point markers and the life gauge.
#include "stage/boss_parts.h"

#include "core/log.h"
#include "core/run_trace.h"
#include "effect/fx.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/model_table.h"
#include "gfx/object.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "platform/crt/rand.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Holds the part lists of the bosses and runs a boss's live part table, weak-point markers and
// life gauge. parts_table_build copies one list into the shared g_table, parts_markers_create
// makes a chain of display objects for the joints the model has, and parts_markers_bind ties the
// two together, so it has to come after both. From then on parts_apply_hit turns a recorded hit
// into part damage, and a broken part passes its state to its marker through a flag that
// marker_update reads on its next run. The gauge stands apart from the table: it reads the actor's
// own hit points and shows for a while after parts_gauge_hit.
constexpr part_def kSet0[] = {
    {5, 0, part_breakable, 1.0f, "N_rhand", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {10, 0, part_breakable, 1.0f, "N_maingun", 0, 0, 0, 1.0f, 1, 1, 1, -1},
    {10, 0, part_body, 1.0f, "N_trunkB", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
// A row with a null joint name ends a list, and every loop over a list stops there, so each list
// needs it. The row order also counts: markers are chained in this order and bound by walking it
// backwards.
constexpr part_def kSet1[] = {
    {5, 0, part_breakable, 1.0f, "N_lhand", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {5, 0, part_breakable, 1.0f, "N_rhand", 0, 0, 0, 1.0f, 1, 1, 1, -1},
    {10, 0, part_breakable, 1.0f, "N_maingun", 0, 0, 0, 1.0f, 1, 2, 1, -1},
    {20, 0, part_body, 1.0f, "N_trunkA", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr part_def kSet10[] = {
    {3, 0, part_body, 1.0f, "N_head", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr part_def kSet4[] = {
    {5, 0, part_body, 1.0f, "N_gun", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {5, 0, part_body, 1.0f, "N_turret", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr part_def kSet5[] = {
    {5, 0, part_body, 1.0f, "N_body", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr part_def kSet11[] = {
    {3, 0, part_body, 1.0f, "N_body", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr part_def kSet3[] = {
    {5, 0, part_breakable, 1.0f, "N_rforearm", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {20, 0, part_body, 1.0f, "N_trunkA", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr part_def kSet15[] = {
    {10, 0, part_body, 1.0f, "N_window", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
// The last boss: its hands and trunk gun break; the trunk's hit points by the number of players.
#define LAST_BOSS_SET(name, trunk_hp)                                          \
  constexpr part_def name[] = {                                                \
      {30, 0, part_breakable, 1.0f, "N_lhand", 0, 0, 0, 1.0f, 1, 0, 1, -1},    \
      {30, 0, part_breakable, 1.0f, "N_rhand", 0, 0, 0, 1.0f, 1, 1, 1, -1},    \
      {50, 0, part_breakable, 1.0f, "N_gun", 0, 0, 0, 1.0f, 1, 2, 1, -1},      \
      {trunk_hp, 0, part_body, 1.0f, "N_trunkA", 0, 0, 0, 1.0f, 1, 0, 1, -1},  \
      {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},                          \
  }
LAST_BOSS_SET(kSet14, 60);
LAST_BOSS_SET(kSet17, 60);
LAST_BOSS_SET(kSet18, 70);
LAST_BOSS_SET(kSet19, 70);
LAST_BOSS_SET(kSet20, 10);
#undef LAST_BOSS_SET
// The stage-14 walker: its two gun hands and the body.
constexpr part_def kSet9[] = {
    {5, 0, part_breakable, 1.0f, "N_rhand", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {5, 0, part_breakable, 1.0f, "N_lhand", 0, 0, 0, 1.0f, 1, 1, 1, -1},
    {20, 0, part_body, 1.0f, "N_trunkA", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
// The stage-12 helicopter: two rotors (core parts), the turret gun and the body.
constexpr part_def kSet13[] = {
    {1, 0, part_core, 0.3f, "N_brotor", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {1, 0, part_core, 0.3f, "N_mrotor", 0, -0.3f, 0, 1.0f, 1, 0, 1, -1},
    {5, 0, part_breakable, 1.0f, "N_gun", 0, 0, 0, 1.0f, 1, 0, 1, -1},
    {20, 0, part_body, 1.4f, "N_window", 0, 0.2f, 0, 1.0f, 1, 0, 1, -1},
    {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
// Lists of the other sets are filled by the bosses that use them.
constexpr part_def kEmpty[] = {{0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

// The position in this array is the set number, so a new set goes at the end and an unused number
// keeps its place with kEmpty.
constexpr part_set kSets[part_set_count] = {
    {10, 1, 5, 10, kSet0},   {20, 1, 5, 10, kSet1},  {20, 1, 5, 10, kEmpty}, {20, 1, 5, 10, kSet3},
    {10, 1, 10, 10, kSet4},  {10, 1, 10, 10, kSet5},  {10, 1, 10, 10, kEmpty}, {10, 1, 10, 10, kEmpty},
    {10, 1, 10, 10, kEmpty}, {10, 1, 5, 10, kSet9}, {10, 1, 5, 10, kSet10}, {3, 1, 3, 3, kSet11},
    {10, 1, 5, 10, kEmpty}, {20, 1, 5, 10, kSet13}, {60, 1, 5, 10, kSet14}, {10, 1, 10, 10, kSet15},
    {1, 1, 5, 10, kEmpty}, {80, 1, 5, 10, kSet17}, {90, 1, 5, 10, kSet18}, {100, 1, 5, 10, kSet19},
    {10, 1, 5, 10, kSet20},
};
// Stands in for a bad set number or a null set. Its list holds just the end row, so callers can
// loop over it without a check.
constexpr part_set kNoSet = {0, 1, 5, 10, kEmpty};

// Indexed by the number of players, 0 to 4: the more are playing, the longer the cooldown after a
// hit.
constexpr uint8_t kCooldown[5] = {0, 2, 3, 4, 5};

part_table g_table{};

// The hit joint of the actor's model: null when the index is not one of its joints.
model_joint *hit_joint(actor *a, int index) {
  if (!a->model || index < 0 || index >= obj_joint_count(a->model)) return nullptr;
  return obj_get_joint(a->model, index);
}

// A joint answers to two names, that of its model entry or that of its channel, and either one is
// enough. Null joints, null names and joints without a definition match nothing.
bool joint_is(const model_joint *j, const char *name) {
  if (!j || !j->def || !name) return false;
  if (j->def->entry && j->def->entry->model_name && std::strcmp(j->def->entry->model_name, name) == 0) return true;
  return j->def->channel && std::strcmp(j->def->channel->name, name) == 0;
}

model_joint *find_joint(model_object *o, const char *name) {
  for (model_joint *j = o ? o->first_joint : nullptr; j; j = j->next)
    if (joint_is(j, name)) return j;
  return nullptr;
}

vec3 joint_world(const model_joint *j) { return {j->world.m[3][0], j->world.m[3][1], j->world.m[3][2]}; }

// Turns a set pointer back into its number. kNoSet lies outside kSets and gives -1, which
// parts_set_get maps to kNoSet again.
int set_number(const part_set *s) {
  return s >= kSets && s < kSets + part_set_count ? static_cast<int>(s - kSets) : -1;
}

// Shared body of parts_hit_info and parts_hit_info_any. It returns 1 for an accepted hit and
// starts the cooldown; a refused hit returns 0, starts none and leaves the outputs zeroed.
int fill_hit(actor *a, const part_set *set, model_joint **joint, int *joint_index, int *damage, vec3 *point,
             bool need_part) {
  // The outputs are cleared before any test, so a caller that ignores the result still reads
  // defined values. Each pointer may be null.
  if (joint) *joint = nullptr;
  if (joint_index) *joint_index = 0;
  if (damage) *damage = 0;
  if (point) *point = {0, 0, 0};
  if (!a || !a->display || !a->display->hit.hit_prev) return 0;
  const hit_record &r = a->display->hit.record;
  model_joint *j = hit_joint(a, r.joint);
  // A set without parts (the walking robots') takes a hit on any joint.
  if (need_part && !parts_weapon_is_blast(r.weapon) && set && set->parts && set->parts->joint_name) {
    // With need_part set, a direct shot has to land on a joint named in the list, while blast
    // weapons skip this test and count wherever they land.
    bool named = false;
    for (const part_def *p = set ? set->parts : kEmpty; p->joint_name; ++p) named = named || joint_is(j, p->joint_name);
    if (!named) return 0;
  }
  // On success the joint can still be null, when the recorded index is not one of the model's
  // joints. The index is passed on as recorded.
  if (joint) *joint = j;
  if (joint_index) *joint_index = r.joint;
  if (damage) *damage = parts_hit_damage(set, r.weapon);
  if (point) {
    // The hit record stores its point relative to the actor's display position, so the two are
    // added to get world coordinates.
    const vec3 &pos = a->display->position;
    *point = {pos.x + r.offset.x, pos.y + r.offset.y, pos.z + r.offset.z};
  }
  parts_hit_cooldown_start(a);
  return 1;
}

}  // namespace

// Never returns null: a number out of range is logged and answered with kNoSet.
const part_set *parts_set_get(int number) {
  if (number >= 0 && number < part_set_count) return &kSets[number];
  sys_log("boss parts: no part set %d\n", number);
  return &kNoSet;
}

int parts_get_base_hp(int set) { return parts_set_get(set)->base_hp; }
void parts_init_actor_hp(actor *a, int set) {
  if (a) a->hit_points = static_cast<int16_t>(parts_get_base_hp(set));
}

// Classes 9, 10 and 15 share one damage value, 13 and 14 another, and the rest use the plain one.
// The same five classes make up parts_weapon_is_blast, so a new blast class has to be added in
// both places.
int parts_hit_damage(const part_set *set, int weapon_class) {
  if (!set) set = &kNoSet;
  if (weapon_class == 9 || weapon_class == 10 || weapon_class == 15) return set->damage_blast;
  if (weapon_class == 13 || weapon_class == 14) return set->damage_13_14;
  return set->damage;
}

int parts_weapon_is_blast(int c) { return c == 9 || c == 10 || c == 15 || c == 13 || c == 14; }

void parts_hit_cooldown_start(actor *a) {
  if (!a) return;
  const int n = player_count_playing();
  // The player count is clamped to the five entries of kCooldown. Two players give 3, and six
  // would be read as four and give 5.
  a->hit_cooldown = kCooldown[n < 0 ? 0 : (n > 4 ? 4 : n)];
}

int parts_hit_info(actor *a, const part_set *set, model_joint **joint, int *joint_index, int *damage, vec3 *point) {
  return fill_hit(a, set, joint, joint_index, damage, point, false);
}

int parts_hit_info_any(actor *a, const part_set *set, model_joint **joint, int *joint_index, int *damage,
                       vec3 *point) {
  return fill_hit(a, set, joint, joint_index, damage, point, true);
}

// Live table ------------------------------------------------------------------------------------

part_table *parts_table() { return &g_table; }

// There is one live table, and building overwrites it whole, including the marker links, so the
// markers have to be bound again afterwards. Parts beyond part_table_size are left out.
part_table *parts_table_build(int set) {
  const part_set *s = parts_set_get(set);
  g_table = part_table{};
  g_table.set = static_cast<int16_t>(set_number(s));
  g_table.parts = s->parts;
  for (const part_def *p = s->parts; p->joint_name && g_table.count < part_table_size; ++p) {
    part_state &st = g_table.state[g_table.count++];
    st.hit_points = st.initial_hit_points = p->hit_points;
    st.kind = static_cast<uint8_t>(p->kind);
    st.group = p->group;
    // Just body parts add to the total. For kSet1 that is the 20 of N_trunkA, without the 5, 5 and
    // 10 of the breakable parts.
    if (p->kind == part_body) g_table.total_hp = static_cast<int16_t>(g_table.total_hp + p->hit_points);
  }
  return &g_table;
}

// Empties the body parts without marking them destroyed, so a later hit on one still goes through
// destroy_part.
void parts_zero_body_hp(part_table *t) {
  if (!t) return;
  for (int i = 0; i < t->count; ++i)
    if (t->state[i].kind == part_body) t->state[i].hit_points = 0;
}

int parts_body_hp(const part_table *t) {
  int n = 0;
  for (int i = 0; t && i < t->count; ++i)
    if (t->state[i].kind == part_body) n += t->state[i].hit_points;
  return n;
}

int parts_body_hp_max(const part_table *t) {
  int n = 0;
  for (int i = 0; t && i < t->count; ++i)
    if (t->state[i].kind == part_body) n += t->state[i].initial_hit_points;
  return n;
}

// The first breakable part of the group decides. A group that has none, or a null table, counts as
// destroyed, so a boss without that part is treated as if it had already lost it.
int parts_group_destroyed(const part_table *t, int group) {
  for (int i = 0; t && i < t->count; ++i)
    if (t->state[i].kind == part_breakable && t->state[i].group == group) return t->state[i].destroyed;
  return 1;
}

int parts_core_destroyed(const part_table *t) { return t ? t->core_destroyed : 0; }

// Lives in the work block of the marker's display object. The identity is a copy of the owner's,
// used to notice that the actor record now belongs to someone else. The next field points to the
// marker made before this one, and state stays null until parts_markers_bind sets it.
struct weak_marker {
  actor *owner;
  model_joint *joint;
  uint8_t flags;  // bit 1 sprite, bit 2 sized drawing, bit 3 flash, bit 5 destroyed
  int32_t frames, alternate;
  int16_t flash;
  model_handle model;
  vec3 offset;
  uint8_t enable, kind, effect, latch;
  int8_t colour;
  float size;
  uint8_t identity;
  display_object *next;
  part_state *state;
  int16_t sx, sy;
  float scale;
};

namespace {
weak_marker *marker_of(display_object *d) { return d ? dlist_work_as<weak_marker, 1>(d->work) : nullptr; }
// The values of the flag bits in weak_marker. marker_update clears the first three and works them
// out again on each run, while mk_destroyed stays set once given.
constexpr uint8_t mk_sprite = 2, mk_sized = 4, mk_flash = 8, mk_destroyed = 32;

// Breaks a part: its marker and its joint's model follow.
void destroy_part(part_table *t, int i, actor *a, model_joint *j) {
  part_state &st = t->state[i];
  // Losing a core part, such as a rotor of the helicopter in kSet13, takes all the body's hit
  // points with it, whatever was left of them.
  if (st.kind == part_core) {
    parts_zero_body_hp(t);
    t->core_destroyed = 1;
  }
  st.destroyed = 1;
  // The marker is not freed here. marker_update sees the flag, shuts off hits on the joint and
  // plays the smoke and fire.
  if (st.marker) st.marker->flags |= mk_destroyed;
  if (j && a->model) joint_set_b_model(a->model, j);
}

// Subtracts in int and stops at 0. Without the stop, 3 hit points less 5 would give -2, which
// becomes 254 once cast to the unsigned byte of a part.
int16_t lower(int16_t v, int d) {
  const int r = v - d;
  return static_cast<int16_t>(r < 0 ? 0 : r);
}
}  // namespace

// Applies the actor's recorded hit to the first undestroyed part on the struck joint. It returns 1
// when a body or core part was hurt and 0 otherwise. The outputs describe the hit even when the
// result is 0.
int parts_apply_hit(part_table *t, actor *a, model_joint **joint, int *joint_index, vec3 *point) {
  if (joint) *joint = nullptr;
  if (joint_index) *joint_index = 0;
  if (point) *point = {0, 0, 0};
  if (!t || !a || !a->display || !a->display->hit.hit_prev) return 0;
  const hit_record &r = a->display->hit.record;
  model_joint *j = hit_joint(a, r.joint);
  const vec3 &pos = a->display->position;
  const vec3 at = {pos.x + r.offset.x, pos.y + r.offset.y, pos.z + r.offset.z};
  if (joint) *joint = j;
  if (joint_index) *joint_index = r.joint;
  if (point) *point = at;
  // The effect sits at the joint's origin when the joint is known, and otherwise at the hit point
  // itself.
  const vec3 fx_at = j ? joint_world(j) : at;
  const part_set *set = parts_set_get(t->set);
  for (int i = 0; i < t->count; ++i) {
    part_state &st = t->state[i];
    // A part already broken is passed over, so the search can go on to a later part with the same
    // joint name. A null joint matches none.
    if (st.destroyed || !joint_is(j, t->parts[i].joint_name)) continue;
    const int d = parts_hit_damage(set, r.weapon);
    st.hit_points = static_cast<uint8_t>(lower(st.hit_points, d));
    t->total_hp = lower(t->total_hp, d);
    int impact = 12;
    // The impact effect is 12 for a hit that leaves the part standing and 4 for the one that
    // breaks it.
    if (st.hit_points == 0) {
      destroy_part(t, i, a, j);
      impact = 4;
    }
    fx_spawn_impact(fx_at.x, fx_at.y, fx_at.z, impact);
    parts_hit_cooldown_start(a);
    // A breakable part gives 0 although its damage, effect and cooldown have all been applied, so
    // 0 does not mean that nothing happened.
    return st.kind == part_body || st.kind == part_core;
  }
  // Reached when the struck joint belongs to no standing part. A direct shot ends here; a blast
  // still takes 1 point from the first standing body part, whatever damage the set gives for it.
  if (!parts_weapon_is_blast(r.weapon)) return 0;
  for (int i = 0; i < t->count; ++i) {
    part_state &st = t->state[i];
    if (st.kind != part_body || st.destroyed) continue;
    st.hit_points = static_cast<uint8_t>(lower(st.hit_points, 1));
    t->total_hp = lower(t->total_hp, 1);
    int impact = 12;
    if (st.hit_points == 0) {
      // No joint is passed, since the blast struck somewhere else: the part and its marker become
      // destroyed but no joint changes its model.
      destroy_part(t, i, a, nullptr);
      impact = 4;
    }
    fx_spawn_impact(fx_at.x, fx_at.y, fx_at.z, impact);
    parts_hit_cooldown_start(a);
    return 1;
  }
  return 0;
}

// The factor multiplies the size from the list and not the joint's present scale, so repeated
// calls do not add up.
void parts_scale_body_joints(actor *a, int set, float factor) {
  if (!a || !a->model) return;
  for (const part_def *p = parts_set_get(set)->parts; p->joint_name; ++p)
    if (p->kind == part_body) obj_set_joint_scale(a->model, p->joint_name, p->size * factor);
}

// Weak-point markers ----------------------------------------------------------------------------

const char *parts_marker_sprite(int colour, int x, int y) {
  static const char *const names[4] = {"ZL_WEEKPOINT", "ZL_WEEKPOINTUL", "ZL_WEEKPOINTDR", "ZL_WEEKPOINTDL"};
  if (colour >= 0 && colour <= 3) return names[colour];
  if (colour != -1) return nullptr;
  x = x < 0 ? 0 : (x > 1279 ? 1279 : x);
  y = y < 0 ? 0 : (y > 479 ? 479 : y);
  // The 1280 by 480 screen is split into cells of 320 by 120. A point at 400, 100 falls in column
  // 1, row 0 and gets ZL_WEEKPOINTDL; one at 700, 300 falls in column 2, row 2 and gets
  // ZL_WEEKPOINT. The clamps above keep both indices within 0 to 3.
  const int column = (x / 320) & 3, row = (y / 120) & 3;
  if (row <= 1) return column % 2 == 0 ? "ZL_WEEKPOINTDR" : "ZL_WEEKPOINTDL";
  return column % 2 == 0 ? "ZL_WEEKPOINT" : "ZL_WEEKPOINTUL";
}

namespace {

// Falls in a straight line from 3 at half a unit to about 1 at 50 units, and is flat outside that
// range. At 25 units it is about 2.01.
float marker_scale(float d) {
  if (d < 0.5f) return 3.0f;
  if (d < 50.0f) return (1.0f - (d - 0.5f) * 0.0202f) * 2.0f + 1.0f;
  return 1.0f;
}

// Clears the part's link first, or destroy_part could later write its flag into a freed work
// block.
void marker_end(display_object *d) {
  weak_marker *w = marker_of(d);
  if (w && w->state) w->state->marker = nullptr;
  dlist_free_object(d);
}

int32_t marker_update(display_object *d) {
  weak_marker *w = marker_of(d);
  if (!w || !w->owner) return 1;
  actor *a = w->owner;
  // 1. The actor record was reused.
  if (!a->used || a->placement.identity != w->identity) {
    // The part's link is cut before returning, so the table does not keep pointing at a marker
    // that has lost its actor.
    if (w->state) w->state->marker = nullptr;
    return 1;
  }
  // 2. Joint scale by player count.
  if (w->joint) {
    // Takes back the two bits the flash set on the previous run. They are set again near the end
    // if this run flashes too.
    w->joint->flags &= ~(0x80000000u | 0x40000000u);
    static const float k[5] = {1.0f, 1.0f, 0.9f, 0.8f, 0.8f};
    const int n = player_count_playing();
    // The joint shrinks as more people play: a size of 1.4 becomes 1.26 with two players and 1.12
    // with three or four.
    w->joint->scale = w->size * k[n < 0 ? 0 : (n > 4 ? 4 : n)];
  }
  // 3.
  w->flags &= static_cast<uint8_t>(~(mk_sprite | mk_sized | mk_flash));
  if (w->flash > 0) --w->flash;
  ++w->frames;
  bool drawn = true;
  // 4.-5.
  if (actor_hold_active() || area_cease_fire()) {
    const int h = actor_hold_count();
    // During a hold the marker blinks four counts on and four off. The sound is asked for when
    // bits 4 and 8 are both set, which is counts 12 to 15 of every 16.
    if (h & 4) {
      w->flags |= mk_sprite | mk_sized | mk_flash;
      if (h & 8) actor_area()->pending_sound = 1;
    }
    w->flash = 0;
    w->latch = 0;
  } else {
    const hit_data *hd = a->display ? &a->display->hit : nullptr;
    // A marker without a joint takes any hit on the actor as its own. One with a joint needs the
    // recorded index to match.
    const bool struck = hd && hd->hit_prev &&
                        (!w->joint || (a->model && hd->record.joint == joint_index(w->joint)));
    if (struck) {
      // Set after this run's countdown, so the run that sees the hit draws with the full 5.
      w->flash = 5;
      if (w->joint) fx_spawn_gunfire(&w->joint->world, crt_rand() % 1000, w->kind);
    }
    if (a->flags & af_hit) w->flags |= mk_flash;
    if (w->flash > 0) w->flags |= mk_flash;
    if (a->flags & af_weak_marker) {
      // For its first 60 runs the marker blinks, and after that it stays on while the part flashes
      // for 4 frames of every 16. Hits and af_hit can add a flash at either stage.
      if (w->alternate >= 60) {
        w->alternate = 60;
        if ((w->frames & 15) < 4) w->flags |= mk_flash;
        w->flags |= mk_sprite | mk_sized;
      } else {
        ++w->alternate;
        if ((w->alternate & 4) == 0) w->flags |= mk_sprite | mk_sized;
      }
    } else {
      // Without af_weak_marker nothing is shown, and the count goes back to 0 so that the blinking
      // starts over when the flag returns.
      w->alternate = 0;
      w->flash = 0;
      drawn = false;
    }
  }
  // 6. Screen point and scale.
  vec3 p = w->offset;
  if (w->joint) {
    const matrix44 &m = w->joint->world;
    // The offset is a row vector: the first three matrix rows turn it and the fourth moves it.
    // Without a joint the offset is simply added to the actor's position and does not turn with
    // it.
    p = {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
         p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
         p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
  } else if (a->display) {
    p = {a->display->position.x + p.x, a->display->position.y + p.y, a->display->position.z + p.z};
  }
  int sx = 0, sy = 0;
  const int seen = gfx_world_to_screen(0, &p, &sx, &sy);
  if (w->frames % 6 == 1 && stage_trace_on()) {  // the boss's screen point for whoever aims at it
    const part_table *t = parts_table();
    const long part = t && w->state ? w->state - t->state : -1;
    // The part number comes from the distance between two pointers. The range test turns a state
    // outside this table, or a missing one, into -1.
    trace_boss_part(part >= 0 && part < part_table_size ? static_cast<int>(part) : -1,
                    w->state ? w->state->hit_points : a->hit_points, &p);
  }
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  const float dist = std::sqrt((p.x - cam.pos.x) * (p.x - cam.pos.x) + (p.y - cam.pos.y) * (p.y - cam.pos.y) +
                               (p.z - cam.pos.z) * (p.z - cam.pos.z));
  w->scale = marker_scale(dist);
  w->sx = static_cast<int16_t>(sx);
  w->sy = static_cast<int16_t>(sy);
  // 8. In front of the camera only; the alternate counter restarts on entering the frame.
  if (!seen) {
    drawn = false;
    w->latch = 0;
  } else if (sx >= 41 && sx <= 1239 && sy >= 41 && sy <= 439 && !w->latch) {
    w->latch = 1;
    w->alternate = 0;
  }
  // 9.
  if (a->state < st_dead && actor_area()->boss_phase == 0) {
    // A kind 0 marker on a joint also moves the actor's model root to that joint on each run.
    if (w->kind == 0 && w->joint && a->model) a->model_root = joint_world(w->joint);
    if (w->flags & mk_destroyed) {
      // The puff comes on every other frame. The fire effect below runs each time, with an effect
      // number that grows by one per run and wraps after 255.
      if (w->frames & 1) fx_spawn_puff(p.x, p.y, p.z, 0, 0, 0, 1.0f, 20);
      w->flash = 0;
      if (w->joint) {
        w->joint->flags |= joint_hits_off;
        fx_spawn_gunfire(&w->joint->world, w->effect, w->kind);
      }
      ++w->effect;
      drawn = false;
    }
    if (a->deleted) drawn = false;
    // The enable field switches this line-of-sight test and not the marker itself: at 0 the marker
    // shows even when something stands in the way. An index of 255 stands for no joint.
    if (w->enable && drawn && !hit_line_of_sight(a->display, &p, w->joint ? joint_index(w->joint) : 255, 2))
      drawn = false;
  } else {
    drawn = false;
  }
  // 10. Drawing.
  const bool flash = drawn && (w->flags & mk_flash);
  if (w->joint) {
    if (flash) w->joint->flags |= 0x80000000u | 0x40000000u;
  } else if (a->display) {
    // On a flash the actor's own object is made inactive while the marker's object becomes active
    // and draws the same model in red. Each run without a flash turns the actor's object on again.
    if (flash) a->display->flags &= ~dobj_active;
    else a->display->flags |= dobj_active;
  }
  if (flash) d->flags |= dobj_active;
  else d->flags &= ~dobj_active;
  // Markers of other kinds stop here. They have had their flash and hit handling but get no
  // sprite.
  if (!drawn || w->kind != 0) return 0;
  if (w->flags & mk_sprite) {
    if (const char *name = parts_marker_sprite(w->colour, sx, sy))
      prim2d_queue_model(static_cast<float>(sx), static_cast<float>(sy), 1.0f, mdl_find_model("CMN", name),
                         0xc0ffffff, 0);
  }
  if (w->flags & mk_sized) {
    if (w->flash > 0) {
      // Grows after a hit, from 1.0 times the distance scale at flash 5 to 1.8 times at flash 1.
      const float s = w->scale * (1.0f + static_cast<float>(5 - w->flash) * 0.2f);
      prim2d_queue_model_scaled(static_cast<float>(sx), static_cast<float>(sy), 1.0f,
                                mdl_find_model("CMN", "ZL_WEAKC01"), 0xffffffff, s, s, 1.0f, 0);
      static const uint32_t cycle[4] = {0xffff0000, 0xffffffff, 0xffffff00, 0xff0000ff};
      text_print_at(0, 0, cycle[w->flash & 3], sx, sy, "%d", w->state ? w->state->hit_points : 0);
    } else {
      // Shrinks onto the target while the count runs, from 1.6 times the distance scale at 0 to
      // 1.0 times at 60.
      const float s = w->scale * (1.0f + static_cast<float>(60 - w->alternate) * 0.01f);
      prim2d_queue_model_scaled(static_cast<float>(sx), static_cast<float>(sy), 1.0f,
                                mdl_find_model("CMN", "ZL_WEAKC"), 0xf0ffffff, s, s, 1.0f, 0);
    }
  }
  return 0;
}

// The flash draws the part in red.
void marker_draw(display_object *d) {
  weak_marker *w = marker_of(d);
  if (!w || !w->owner) return;
  if (w->joint) {
    if (w->joint->def) {
      d->world = w->joint->world;
      d->model = w->joint->def->model;
      dlist_draw_matrix_model(d);
    }
  } else if (w->owner->display) {
    d->position = w->owner->display->position;
    d->rotation = w->owner->display->rotation;
    d->model = w->owner->display->model;
    mdl_draw_tinted(d->model, 1.0f, 0, 0, 1.0f, 0);
  }
}

// Common creation for all markers; gives null when there is no actor, no display object or no work
// block. As side effects it raises the actor's weak flag and lets the joint take hits again.
display_object *marker_new(actor *a, model_joint *j, float x, float y, float z) {
  if (!a) return nullptr;
  display_object *d = dlist_create_object(marker_update, nullptr, marker_draw);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(1);
  weak_marker *w = marker_of(d);
  if (!w) {
    dlist_free_object(d);
    return nullptr;
  }
  d->bias = 100000.0f;
  // Starts inactive, because marker_draw is meant for flashes and marker_update turns the object
  // on for those.
  d->flags &= ~dobj_active;
  w->owner = a;
  w->joint = j;
  w->offset = {x, y, z};
  w->enable = 1;
  w->effect = 1;
  w->colour = -1;
  w->size = 1.0f;
  w->identity = a->placement.identity;
  w->model = mdl_no_model;
  a->flags |= af_weak_marker;
  if (j) j->flags &= ~joint_hits_off;
  return d;
}
}  // namespace

display_object *parts_marker_create_on(model_joint *joint, actor *a, float x, float y, float z) {
  return marker_new(a, joint, x, y, z);
}

display_object *parts_marker_create(const char *joint_name, actor *a, float x, float y, float z) {
  if (!a) return nullptr;
  model_joint *j = nullptr;
  if (joint_name) {
    j = find_joint(a->model, joint_name);
    // A name the model lacks makes no marker, whereas a null name asks for one that follows the
    // whole actor.
    if (!j) return nullptr;
  }
  return marker_new(a, j, x, y, z);
}

display_object *parts_marker_create_chained(actor *a, display_object *previous, const char *joint_name, float x,
                                            float y, float z) {
  display_object *d = parts_marker_create(joint_name, a, x, y, z);
  if (weak_marker *w = marker_of(d)) w->next = previous;
  // When creation fails the previous marker comes back, so the caller can store the result as the
  // new end without losing the chain.
  return d ? d : previous;
}

display_object *parts_marker_create_body(actor *a, float x, float y, float z) {
  display_object *d = marker_new(a, nullptr, x, y, z);
  if (weak_marker *w = marker_of(d)) w->enable = 1, w->kind = 0, w->effect = 1, w->size = 1.0f;
  return d;
}

// Returns the marker made last, which is the head for following next. Parts whose joint is missing
// leave no gap in the chain.
display_object *parts_markers_create(actor *a, int set) {
  display_object *last = nullptr;
  for (const part_def *p = parts_set_get(set)->parts; p->joint_name; ++p) {
    display_object *d = parts_marker_create(p->joint_name, a, p->marker_x, p->marker_y, p->marker_z);
    weak_marker *w = marker_of(d);
    if (!w) continue;
    w->next = last;
    w->enable = static_cast<uint8_t>(p->marker_enable);
    w->kind = static_cast<uint8_t>(p->kind);
    w->effect = static_cast<uint8_t>(p->marker_effect);
    w->size = p->size;
    w->colour = static_cast<int8_t>(p->marker_colour);
    if (a->model) obj_set_joint_scale(a->model, p->joint_name, p->size);
    last = d;
  }
  return last;
}

// The chain runs from the last part to the first, so the table is walked backwards too. If a model
// lacks N_maingun of kSet1, N_trunkA binds at 3, index 2 is passed with the same marker still in
// hand, and N_rhand binds at 1. Both sides have to come from the same set.
void parts_markers_bind(part_table *t, display_object *last) {
  if (!t) return;
  display_object *d = last;
  for (int i = t->count - 1; i >= 0 && d; --i) {
    weak_marker *w = marker_of(d);
    if (!w) break;
    // Markers exist only for the parts whose joint the model has.
    if (!w->joint || !joint_is(w->joint, t->parts[i].joint_name)) continue;
    w->state = &t->state[i];
    t->state[i].marker = w;
    // A part can be broken before its marker is bound, so the new marker and the joint's model are
    // brought in line with it here.
    if (t->state[i].destroyed) {
      w->flags |= mk_destroyed;
      if (w->owner && w->owner->model) joint_set_b_model(w->owner->model, w->joint);
    }
    d = w->next;
  }
}

void parts_markers_delete_chain(display_object *last) {
  while (last) {
    weak_marker *w = marker_of(last);
    // Read before marker_end, which frees the block that holds it.
    display_object *next = w ? w->next : nullptr;
    marker_end(last);
    last = next;
  }
}

// Frees this one marker and leaves the next links of others as they are, so a chain should go
// through parts_markers_delete_chain.
void parts_markers_free(display_object *m) {
  if (m) marker_end(m);
}

void parts_marker_set_enable(display_object *m, int on) {
  if (weak_marker *w = marker_of(m)) w->enable = static_cast<uint8_t>(on);
}
void parts_marker_set_size(display_object *m, float size) {
  if (weak_marker *w = marker_of(m)) w->size = size;
}
void parts_marker_set_effect(display_object *m, int type) {
  if (weak_marker *w = marker_of(m)) w->effect = static_cast<uint8_t>(type);
}
void parts_marker_set_kind(display_object *m, int kind) {
  if (weak_marker *w = marker_of(m)) w->kind = static_cast<uint8_t>(kind);
}
void parts_marker_set_colour(display_object *m, int colour) {
  if (weak_marker *w = marker_of(m)) w->colour = static_cast<int8_t>(colour);
}
int parts_marker_colour_of(display_object *m) {
  const weak_marker *w = marker_of(m);
  return w ? w->colour : -1;
}
// Changes the marker's look and its joint's hits at the next run, but not the part table.
void parts_marker_set_destroyed(display_object *m) {
  if (weak_marker *w = marker_of(m)) w->flags |= mk_destroyed;
}
void parts_set_weak_flag(actor *a) {
  if (a) a->flags |= af_weak_marker;
}
void parts_clear_weak_flag(actor *a) {
  if (a) a->flags &= ~af_weak_marker;
}
void parts_weak_flag_on(actor *a) { parts_set_weak_flag(a); }
void parts_weak_flag_off(actor *a) { parts_clear_weak_flag(a); }

// Life gauge ------------------------------------------------------------------------------------

namespace {
// Lives in the work block of the gauge's display object. Offsets are kept in hundredths, so 1.5 is
// stored as 150 and the range ends near 327. The shown, flash and shake fields are countdowns in
// updates.
struct gauge_block {
  char label[16];
  int16_t max_hp;
  int16_t offset[3];  // x 100
  uint8_t shown, flash, shake;
  actor *owner;
  model_joint *joint;
  uint8_t enable;
  uint8_t trail_prev, trail_target, trail_left, trail_total;
  int16_t sx, sy;
  uint8_t down_traced;
};
gauge_block *gauge_of(display_object *d) { return d ? dlist_work_as<gauge_block, 1>(d->work) : nullptr; }

int32_t gauge_update(display_object *d) {
  gauge_block *g = gauge_of(d);
  if (!g || !g->owner) return 0;
  actor *a = g->owner;
  vec3 p = g->joint ? joint_world(g->joint) : a->base.pos;
  p = {p.x + g->offset[0] / 100.0f, p.y + g->offset[1] / 100.0f, p.z + g->offset[2] / 100.0f};
  int x = 0, y = 0;
  gfx_world_to_screen(0, &p, &x, &y);
  // Keeps room above the bar, as the text is drawn 27 pixels higher than this point.
  if (y < 60) y = 60;
  g->sx = static_cast<int16_t>(x);
  g->sy = static_cast<int16_t>(y);
  if (!g->down_traced && (a->state >= st_dead || a->deleted || !a->used)) {
    // Latched so that the event is written once, although the condition holds on every later run.
    g->down_traced = 1;
    trace_boss_event("down", g->label, a->hit_points);
  }
  const bool shown = g->shown > 0 && a->used && a->state < st_dead && !a->deleted && g->enable && !area_cease_fire() &&
                     actor_area()->boss_phase == 0;
  // The countdowns run even while the gauge is hidden, after shown has been tested, so a value of
  // 30 gives 30 visible updates.
  if (g->shown) --g->shown;
  const int s = g->shake;
  if (g->flash) --g->flash;
  if (g->shake) --g->shake;
  if (g->trail_left) --g->trail_left;
  if (!shown) return 0;
  static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
  // The gauge jumps right, down, left and up in turn by a third of the count: at 30 it is 10
  // pixels left, at 29 it is 9 up, and it dies out towards 0.
  const float ox = static_cast<float>(dx[s % 4] * s / 3), oy = static_cast<float>(dy[s % 4] * s / 3);
  const float left = static_cast<float>(x - 61) + ox, top = static_cast<float>(y - 5) + oy;
  prim2d_fill_rect(left, top, left + 122, top + 8, 0xff010101, 0, 0, 0, 0);
  // A maximum of 0 or less becomes 1 to keep the division defined. The lambda then holds the
  // fraction within 0 to 1.
  const float max = g->max_hp > 0 ? g->max_hp : 1;
  auto fraction = [&](float hp) { return std::fmin(std::fmax(hp / max, 0.0f), 1.0f); };
  uint32_t colour = 0xff00ff00;
  float f = fraction(a->hit_points);
  if (g->trail_left && g->trail_total) {
    const float t = static_cast<float>(g->trail_left) / g->trail_total;
    const float v = g->trail_target + (g->trail_prev - g->trail_target) * t;
    prim2d_fill_rect(left, top, left + 128 * f - 6, top + 8, 0xff00ff00, 0, 0, 0, 0);
    f = fraction(v);
    colour = (g->trail_left / 2) & 1 ? 0xffffff00 : 0xffffffff;
  } else if (g->flash) {
    // Switches between red and yellow every two updates while the flash lasts.
    colour = (g->flash / 2) & 1 ? 0xffffff00 : 0xffff0000;
  }
  // A full bar is 128 less 6, or 122 pixels wide, the same as the dark background; half the hit
  // points give 58.
  prim2d_fill_rect(left, top, left + 128 * f - 6, top + 8, colour, 0, 0, 0, 0);
  prim2d_queue_model(static_cast<float>(x) + ox, static_cast<float>(y) + oy, 1.0f,
                     mdl_find_model("GCMN", "ZL_BOSSLIFE00"), 0xffffffff, 0);
  const int tx = x - 64 + static_cast<int>(ox), ty = y - 27 + static_cast<int>(oy);
  // The dark copy goes first, two pixels off, and serves as the shadow of the white text.
  text_print_at(0, 0, 0xff101010, tx + 2, ty + 2, "LIFE %d/%d", a->hit_points, g->max_hp);
  text_print_at(0, 0, 0xffffffff, tx, ty, "LIFE %d/%d", a->hit_points, g->max_hp);
  return 0;
}
}  // namespace

display_object *parts_gauge_create(actor *a, const char *joint_name, float x, float y, float z, int max_hp,
                                   const char *label) {
  display_object *d = dlist_create_object(gauge_update, nullptr, nullptr);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(1);
  gauge_block *g = gauge_of(d);
  if (!g) {
    dlist_free_object(d);
    return nullptr;
  }
  dlist_set_list(d, dlist_id_effects);
  d->bias = 100000.0f;
  d->flags &= ~dobj_active;
  // Cuts the label to 15 characters and the closing zero; a null label becomes an empty one.
  std::snprintf(g->label, sizeof g->label, "%s", label ? label : "");
  g->max_hp = static_cast<int16_t>(max_hp);
  g->offset[0] = static_cast<int16_t>(x * 100.0f);
  g->offset[1] = static_cast<int16_t>(y * 100.0f);
  g->offset[2] = static_cast<int16_t>(z * 100.0f);
  g->owner = a;
  // If the joint is not found the gauge is still made and follows the actor's base position.
  g->joint = joint_name && a ? find_joint(a->model, joint_name) : nullptr;
  g->enable = 1;
  trace_boss_event("appears", g->label, max_hp);
  return d;
}

void parts_gauge_enable(display_object *d) {
  if (gauge_block *g = gauge_of(d)) g->enable = 1;
}
void parts_gauge_disable(display_object *d) {
  if (gauge_block *g = gauge_of(d)) g->enable = 0;
}
void parts_gauge_hit(display_object *d) {
  // Restarts all three countdowns at 30, so it is to be called for each hit that should bring the
  // gauge up.
  if (gauge_block *g = gauge_of(d)) g->shown = g->flash = g->shake = 30;
}
// Gives the point from the last gauge_update, which is stored even while the gauge is hidden. The
// shake is not included.
int parts_gauge_screen(display_object *d, int *x, int *y) {
  const gauge_block *g = gauge_of(d);
  if (!g) return 0;
  if (x) *x = g->sx;
  if (y) *y = g->sy;
  return 1;
}
