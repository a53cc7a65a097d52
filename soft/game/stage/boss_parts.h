// Boss parts: the 21 part sets, the live part table of the current boss, damage by weapon class,
// the hit cooldown, the weak-point markers drawn on the parts and the boss life gauge.
// "MAIN LOOP" only.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;
struct model_joint;

constexpr int part_set_count = 21;
constexpr int part_table_size = 10;

enum part_kind : int16_t { part_body = 0, part_core = 1, part_breakable = 3 };

struct part_def {
  uint8_t hit_points;
  uint8_t spare;
  int16_t kind;
  float size;  // the joint's scale and the marker's size
  const char *joint_name;  // null ends a list
  float marker_x, marker_y, marker_z;
  float one;
  int16_t marker_enable;
  int16_t group;  // of a breakable part
  int16_t marker_effect;
  int16_t marker_colour;  // -1: by screen quadrant
};

struct part_set {
  int16_t base_hp;
  int16_t damage, damage_13_14, damage_blast;  // ordinary; classes 13, 14; classes 9, 10, 15
  const part_def *parts;
};

struct weak_marker;

struct part_state {
  uint8_t hit_points, initial_hit_points, destroyed, spare, kind;
  int16_t group;
  weak_marker *marker;
};

struct part_table {
  int16_t count;
  int16_t total_hp;  // of the body parts, lowered by damage
  int16_t set;
  int16_t core_destroyed;
  const part_def *parts;
  part_state state[part_table_size];
};

// Part sets: 0..20; any other number is an empty set (logged).
const part_set *parts_set_get(int number);
int parts_get_base_hp(int set);
void parts_init_actor_hp(actor *a, int set);
int parts_hit_damage(const part_set *set, int weapon_class);
int parts_weapon_is_blast(int weapon_class);  // 9, 10, 15, 13, 14
void parts_hit_cooldown_start(actor *a);      // 0, 2, 3, 4, 5 frames for 0..4 playing players
// 0 when the actor's display object was not hit; else the hit joint (null when its index is not a
// joint of the model), its index, the damage by the hitting weapon and the hit point, and 1.
int parts_hit_info(actor *a, const part_set *set, model_joint **joint, int *joint_index, int *damage, vec3 *point);
// The same, but a hit by a weapon that is not a blast must strike one of the set's joints.
int parts_hit_info_any(actor *a, const part_set *set, model_joint **joint, int *joint_index, int *damage,
                       vec3 *point);

// The live table.
part_table *parts_table_build(int set);
part_table *parts_table();
int parts_apply_hit(part_table *t, actor *a, model_joint **joint, int *joint_index, vec3 *point);
void parts_zero_body_hp(part_table *t);
int parts_body_hp(const part_table *t);
int parts_body_hp_max(const part_table *t);
int parts_group_destroyed(const part_table *t, int group);
int parts_core_destroyed(const part_table *t);
void parts_scale_body_joints(actor *a, int set, float factor);

// Weak-point markers (display objects whose update does the drawing).
display_object *parts_marker_create(const char *joint_name, actor *a, float x, float y, float z);
display_object *parts_marker_create_on(model_joint *joint, actor *a, float x, float y, float z);
display_object *parts_marker_create_chained(actor *a, display_object *previous, const char *joint_name, float x,
                                            float y, float z);
display_object *parts_marker_create_body(actor *a, float x, float y, float z);
display_object *parts_markers_create(actor *a, int set);  // the last marker of the chain
void parts_markers_bind(part_table *t, display_object *last);
void parts_markers_delete_chain(display_object *last);
void parts_markers_free(display_object *marker);
void parts_marker_set_enable(display_object *m, int on);
void parts_marker_set_size(display_object *m, float size);
void parts_marker_set_effect(display_object *m, int type);
void parts_marker_set_kind(display_object *m, int kind);
void parts_marker_set_colour(display_object *m, int colour);
int parts_marker_colour_of(display_object *m);
void parts_marker_set_destroyed(display_object *m);
void parts_set_weak_flag(actor *a);
void parts_clear_weak_flag(actor *a);
void parts_weak_flag_on(actor *a);
void parts_weak_flag_off(actor *a);
// The sprite a marker draws at a screen point (colour index -1: by quadrant); null for none.
const char *parts_marker_sprite(int colour, int x, int y);

// Life gauge.
display_object *parts_gauge_create(actor *a, const char *joint_name, float x, float y, float z, int max_hp,
                                   const char *label);
void parts_gauge_enable(display_object *g);
void parts_gauge_disable(display_object *g);
void parts_gauge_hit(display_object *g);
// The gauge's last screen point (tests and the developer view).
int parts_gauge_screen(display_object *g, int *x, int *y);
