// Shared private parts of the soldier files: programs, the motion player seam, steps, weapons,
// movement and death. "MAIN LOOP" thread only.
#pragma once
#include "enemy/enemy.h"
#include "gfx/math.h"
#include "gfx/motion_script.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"

#include <cstdint>

struct model_object;

// A motion program: steps (a step without motion name ends them) and one posture per step, ended
// by -1. Postures: 1 moving, 2 standing, 3 crouching, 4 lying or diving, 5 falling or dead.
constexpr int soldier_prog_steps = 6;
struct soldier_prog {
  motion_step steps[soldier_prog_steps + 1];
  int32_t postures[soldier_prog_steps + 1];
};

// Result codes of the program steps.
enum : int { code_none = 0, code_fire = 1, code_throw = 2, code_rocket = 3, code_player = 4,
             code_cycle = 5, code_swing = 10 };

// The motion calls the soldiers make; the real model-object calls by default, replaceable so
// that tests can script frames and codes.
struct soldier_motion_links {
  void (*start)(model_object *o, motion_script *p, const motion_step *table, int32_t user,
                int blend);
  int (*step)(model_object *o, motion_script *p);
  int (*cur_frame)(model_object *o);
  int (*cur_frame_count)(model_object *o);
  void (*set_cur_frame)(model_object *o, int frame);
  void (*set_cur_root_trans)(model_object *o, int mode);
  void (*model_pos)(model_object *o, vec3 *out);  // the model object's position
};
// Replaces the non-null rows; null restores every default.
void soldier_set_motion_links(const soldier_motion_links *links);
const soldier_motion_links &soldier_motion();

ai_slot *soldier_slot(const actor *a);   // null without a slot
motion_script *soldier_script(actor *a);  // the actor's program player
int soldier_variant(const actor *a);      // the kind's variant, 0 without a kind
bool soldier_is_character(const actor *a);  // categories er, pr, nr
bool soldier_is_passive(const actor *a);    // categories pr, nr: no fire, throw or rocket
int soldier_path_n(const actor *a);         // N of the actor's placement copy
// The per-frame routines' frame: the display shown; true when a character that is not frozen
// and holds a slot runs its step (no slot: DELETE). The step's result is stored with
// soldier_store_step (-1: step 0 and DELETE).
bool soldier_frame_ready(actor *a);
void soldier_store_step(actor *a, int next);

// Programs (soldier_programs.cpp) -------------------------------------------------------------
extern const soldier_prog prog_none;  // the shared "none" sentinel ("trans")
const soldier_prog *prog_hold(int aim);
const soldier_prog *prog_look(int aim);
const soldier_prog *prog_hold_low(int aim);
const soldier_prog *prog_look_low(int aim);
const soldier_prog *prog_rocket(int aim);
const soldier_prog *prog_table_o(int aim);
const soldier_prog *prog_table_co(int aim);
const soldier_prog *prog_table_w(int aim);
const soldier_prog *prog_table_h(int aim);
const soldier_prog *prog_table_sh(int aim);
const soldier_prog *prog_run(int move);  // null for MOVE without a run program
const soldier_prog *prog_side(int move, int right, int *mode);  // null for MOVE 15 and others
enum cover_column { col_out, col_peek, col_shoot, col_back };
const soldier_prog *prog_cover(int index, cover_column c);  // prog_none outside 0..7
const soldier_prog *prog_named(const char *name);  // every other program by name; null unknown
const soldier_prog *prog_idle(int buka);           // BUKA above 9 picks 0
const soldier_prog *prog_figure(int variant, int move, int *next_step);  // null when none
const soldier_prog *prog_mounted(int variant, int move);
const soldier_prog *prog_melee(int move);
const soldier_prog *prog_death(const char *name);
int prog_trigger_frame(int act_no, int move);  // -1 outside the table

// Motion programs and movement (soldier_motion.cpp) -------------------------------------------
int soldier_start_prog(actor *a, const soldier_prog *p, actor *user);
int soldier_start_prog_mirrored(actor *a, const soldier_prog *p, actor *user);
int soldier_start_prog_either(actor *a, const soldier_prog *p, actor *user);
void soldier_prog_reset(actor *a, const int32_t *postures);
int soldier_posture(const actor *a);  // posture at prog_index; 0 without a list
int soldier_move_to_point(actor *a, int *frames_left, int mode);
int soldier_jump_points(actor *a);
void soldier_update_view(actor *a);
int soldier_moves_right(actor *a);
int soldier_turn_to_target(actor *a);
void soldier_face_camera(actor *a);
void soldier_face_camera_on_arrival(actor *a, int frames_left);
void soldier_face_next_on_arrival(actor *a, int frames_left);
int soldier_on_last_segment(const actor *a, int index);
int soldier_take_root_xz(actor *a);
int soldier_take_root_pos(actor *a);
int32_t soldier_take_root_xz_check(int32_t user);  // end checks by actor slot
void soldier_advance(actor *a);
void soldier_main_camera(vec3 *pos);

// Foot steps and shared attack pieces (soldier_steps.cpp) -------------------------------------
int foot_enter(actor *a);
int foot_walk(actor *a);
int foot_attack_start(actor *a);
int foot_attack(actor *a);
int soldier_walk_path(actor *a, int code);
void soldier_side_start(actor *a);
int soldier_hold_or_look(actor *a, bool low);
void soldier_fire(actor *a);             // loadout fire when eager, else the pretence
void soldier_enemy_retarget(actor *a);   // er only, outside a ceasefire
void soldier_throw(actor *a);
// The return-to-cover cycle of cover index i: 2 to come out again, else 3.
int soldier_return_to_cover(actor *a, int code, int i);

// Other families (soldier_families.cpp) -------------------------------------------------------
int mounted_step(actor *a, int step);
int figure_step(actor *a, int step);
int patrol_step(actor *a, int step);
int melee_step(actor *a, int step);
int cover_step(actor *a, int step);

// Weapons and firing (soldier_weapons.cpp) ----------------------------------------------------
int soldier_aim_class(actor *a);
void soldier_retarget(actor *a);
void soldier_fire_loadout(actor *a, int tracking);
void soldier_fire_simple(actor *a);
void soldier_fire_burst(actor *a, int tracking);
void soldier_fire_at_player(actor *a, int player);
void soldier_throw_grenade(actor *a);
void soldier_fire_rocket(actor *a);
void soldier_melee_hit(actor *a);
void target_fire(actor *a);
void target_fire_spread(actor *a);
void target_fire_arc(actor *a);
void soldier_fire_sound(actor *a);
void soldier_body_fall_sound(actor *a);
void soldier_drop_weapons(actor *a);
void foot_loadout(actor *a);
void mounted_loadout(actor *a);
void figure_loadout(actor *a);
void melee_loadout(actor *a);
void cover_loadout(actor *a);
void loadout_rifle(actor *a);
void loadout_knife(actor *a);
void loadout_rocket(actor *a);
void loadout_none(actor *a);
void soldier_fire_sound_reset();  // the per-class alternation counters
int soldier_pan(int screen_x);    // 1..127 across 0..1279

// Death, run-off and ropes (soldier_death.cpp) ------------------------------------------------
int soldier_fall_start(actor *a);
int soldier_fall(actor *a);
int soldier_blown_start(actor *a);
int soldier_blown(actor *a);
int soldier_runoff_start(actor *a);
int soldier_runoff(actor *a);
void rope_start(actor *figure);  // both ropes of an abseiling figure
void rope_upper_init(display_object *d, actor *figure);
void rope_lower_init(actor *figure, display_object *d);
