// Kind tables: the five state handlers and kind word of every category's rows, the default INIT
// and WAIT, the simple kinds (emitters, timed strikes, switches, the marker object), the AI,
// effect and vehicle slots and the name tables.
#pragma once
#include "gfx/math.h"
#include "gfx/motion_script.h"

#include <cstdint>

struct actor;
struct display_object;

using actor_fn = void (*)(actor *);

struct actor_kind {
  actor_fn setup, frame;
  int32_t variant;
};

// A kind word: an actor_kind, or a plain variant number (items, some object rows).
struct kind_word {
  const actor_kind *kind;
  int32_t number;
};

struct kind_row {
  actor_fn init, wait, main, dead, del;
  kind_word word;
};

enum kind_table_id { kt_default, kt_objects, kt_items, kt_ef, kt_ap, kt_off, kt_on, kt_count };
// The table of a category (values above 14 take the default table) and its row count.
const kind_row *kind_table(int table, int *rows);
int kind_table_of_category(int category);

void actor_kind_install(actor *a, int row);
// A placement's category and row name one of the stages' bosses (the object rows whose actor
// opens the boss gauge as a stage's last fight; not the armoured cars, ships and robots that
// open one on the way).
bool actor_kind_is_boss(int category, int row);
const actor_kind *actor_kind_of(const actor *a);  // null for a number or none
int32_t actor_kind_number(const actor *a);

// Handlers.
void actor_init_default(actor *a);
void actor_wait_default(actor *a);
void actor_init_delete(actor *a);
void actor_state_nothing(actor *a);
void emitter_init(actor *a);
void kind_frame_call(actor *a);
void strike_init(actor *a);
void strike_main(actor *a);
void switch_off_main(actor *a);
void switch_on_main(actor *a);
void marker_object_init(actor *a);

// Wait helpers.
void actor_wait_appear(actor *a, int frames);
void actor_wait_surprise(actor *a, int frames);
int wait_any_died(int id);
int wait_all_died(int id);
int count_enemies_main();
int count_enemies_alive();
int actor_area_arrived();

// AI slots: the extra state of a living character (soldiers, allies, hostages); the framework
// writes the home position and clears the record with the actor.
constexpr int ai_slot_count = 96, effect_slot_count = 64, vehicle_slot_count = 32;
constexpr int ai_slot_steps = 12;
struct ai_slot {
  uint8_t in_use, prog_started, runoff_done, turning, fired, move_mode, actions, reverse;
  uint8_t ally_player, ally_taunted, ally_alt, drop_item, ally_count, target_player, shot_hits;
  uint8_t eager;
  int16_t trigger_frame, phase, prog_index, left_weapon, right_weapon, shot_row, move_frames;
  int16_t target_point, attack_ready, main_frames, far, death_posture, fire_frames, look_count;
  int16_t route_index;
  int32_t death_dir;
  const int32_t *postures;  // of the running program, ended by -1
  vec3 point_pos, next_pos, last_pos;
  float facing_base, aim_pitch, fall_frames, fall_start_y, turn_from, turn_to;
  motion_step steps[ai_slot_steps];  // the running program's copy
  void *markers;
  vec3 home_pos;
};
ai_slot *ai_slot_get(int index);  // null outside 0..95
void ai_slot_clear_all();
void ai_slot_release(actor *a);  // by the actor's category slot; an index below 0 is ignored

struct effect_slot {
  int32_t in_use, fired_once, frame, spare;
};
effect_slot *effect_slot_get(int index);
void effect_slot_clear_all();
int effect_slot_alloc();  // the slot index, -1 when all are taken
void effect_slot_release(actor *a);
void emitter_setup(actor *a);
void emitter_frame(actor *a);

struct vehicle_slot;
vehicle_slot *vehicle_slot_get(int index);
void vehicle_slot_clear_all();
void vehicle_slot_release(actor *a);

// Surprise flag.
int actor_surprise_shown();
void actor_surprise_clear();
void actor_surprise_set();

// Surprise marker over a hidden soldier that sprang up (linked as the actor's first extra object).
void surprise_marker_create(display_object *marker, actor *a);

// Names, bounded: "?" outside the table.
const char *actor_category_name(int category);
const char *actor_state_name(int state);
const char *actor_delete_cond_name(int cond);
const char *actor_wait_type_name(int type);  // 8 characters, space padded; "" for 11 and 12
