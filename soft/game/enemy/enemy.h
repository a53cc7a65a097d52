// Enemies, bosses, allies, items and stage scripts as the actor framework calls them.
#pragma once
#include "gfx/math.h"
#include "gfx/motion_script.h"
#include "stage/actor_toolkit.h"

#include <cstdint>

struct vec3;

struct actor;
struct display_object;

// Generic soldier handlers and the setup and per-frame routines of the soldier families.
void soldier_main(actor *a);
void soldier_dead(actor *a);  // ends by setting DELETE
void soldier_delete(actor *a);
void foot_setup(actor *a);
void foot_frame(actor *a);
void mounted_setup(actor *a);
void mounted_frame(actor *a);
void figure_setup(actor *a);
void figure_frame(actor *a);
void patrol_setup(actor *a);
void patrol_frame(actor *a);
void melee_setup(actor *a);
void melee_frame(actor *a);
void cover_setup(actor *a);
void cover_frame(actor *a);
// The common soldier setup (slot, trigger frame, start angles, draw mode); every family's setup
// calls it first.
void soldier_setup(actor *a);
int ai_slot_alloc();  // the first free slot, cleared; -1 when all 96 are taken
// Kills a soldier in MAIN by its placement id as if blown away (random octant); 0.
int soldier_kill_by_id(int id);
// The muzzle flash of an enemy-shot row at a point along the actor's angles.
void shot_row_flash(actor *a, const vec3 *position, int row);
// The playing players in ascending order followed by -1 (out holds 5); the count.
int playing_players(int out[5]);
void soldier_sound(actor *a, int far_sound, int near_sound);  // panned by the screen x
// The stage-13 target figure (row 61), the hostage (row 62) and the stage-9 mission target (row 69).
void ally_setup(actor *a);
void ally_frame(actor *a);
void hostage_setup(actor *a);
void hostage_frame(actor *a);
void target_setup(actor *a);
void target_frame(actor *a);

// Handler sets of the scripted kinds, vehicles, bosses, walkers, robots and items.
// Rows that only remove their placement: INIT hides the display object and sets DELETE.
void actor_remove_at_init(actor *a);
void rider_init(actor *a);
void rider_main(actor *a);
void rider_dead(actor *a);
void rider_delete(actor *a);
void demo_figure_init(actor *a);
void demo_figure_main(actor *a);
void demo_figure_dead(actor *a);
void demo_figure_delete(actor *a);
void vehicle_init(actor *a);
void vehicle_main(actor *a);
void vehicle_dead(actor *a);
void vehicle_delete(actor *a);
void boss2_soldier_init(actor *a);
void boss2_soldier_main(actor *a);
void boss2_soldier_dead(actor *a);
void boss2_soldier_delete(actor *a);
void boss1_vehicle_init(actor *a);
void boss1_vehicle_main(actor *a);
void boss1_vehicle_dead(actor *a);
void boss1_vehicle_delete(actor *a);
void stage4_boss_init(actor *a);
void stage4_boss_main(actor *a);
void stage4_boss_dead(actor *a);
void stage4_boss_delete(actor *a);
void stage4_boss_pose_main(actor *a);  // MAIN of the posed variant
int32_t stage4_boss_hit(actor *a);
void train13_init(actor *a);
void train13_main(actor *a);
void train13_dead(actor *a);
void train13_delete(actor *a);
void rotor4_init(actor *a);
void rotor4_main(actor *a);
void rotor4_dead(actor *a);
void rotor4_delete(actor *a);
void robot_init(actor *a);
void robot_main(actor *a);
void robot_dead(actor *a);
void robot_delete(actor *a);
void robot_part_init(actor *a);
void robot_part_main(actor *a);
void robot_part_dead(actor *a);
void robot_part_delete(actor *a);
void tank9_init(actor *a);
void tank9_main(actor *a);
void tank9_dead(actor *a);
void tank9_delete(actor *a);
void boss14_init(actor *a);
void boss14_main(actor *a);
void boss14_dead(actor *a);
void boss14_delete(actor *a);
void stage6_walker_init(actor *a);
void stage6_walker_main(actor *a);
void stage6_walker_dead(actor *a);
int32_t stage6_walker_hit(actor *a);
int stage6_spawn_index(actor *a);
void stage6_walker_killed(actor *a);
void heli12_init(actor *a);
void heli12_main(actor *a);
void heli12_dead(actor *a);
void heli12_delete(actor *a);
void lastboss_init(actor *a);
void lastboss_main(actor *a);
void lastboss_dead(actor *a);
void lastboss_delete(actor *a);
int32_t lastboss_hit(actor *a);
void incoming_missile_init(actor *a);
void incoming_missile_main(actor *a);
void incoming_missile_dead(actor *a);
void incoming_missile_delete(actor *a);
void stage8_missile_killed(actor *a);
void item_init(actor *a);
void item_main(actor *a);
void item_dead(actor *a);
void item_delete(actor *a);
void item_wait(actor *a);

// Idle programs of the type-12 waits: the soldiers that step out (ACT NO 70, 71) and the hidden
// ones that spring up (by BUKA); the step returns the program player's code (-1 when none runs).
void soldier_start_wait_prog_fg(actor *a);
void soldier_start_wait_prog(actor *a);
int soldier_step_motion_prog(actor *a);

// Stage scripts: init routines of stage ids 1..14, per-frame routines of 1..9 and 12..14.
void stage1_init();
void stage2_init();
void stage3_init();
void stage4_init();
void stage5_init();
void stage6_init();
void stage7_init();
void stage8_init();
void stage9_init();
void stage10_init();
void stage11_init();
void stage12_init();
void stage13_init();
void stage14_init();
void stage1_frame();
void stage2_frame();
void stage3_frame();
void stage4_frame();
void stage5_frame();
void stage6_frame();
void stage7_frame();
void stage8_frame();
void stage9_frame();
void stage12_frame();
void stage13_frame();
void stage14_frame();
// Ground decals under moving actors (stage 7, paths up to 2), every category.
void soldier_ground_dust(actor *a);
int stage13_train_flag();        // non-zero once the row-18 object may leave WAIT
void stage13_train_flag_clear();  // another object is running: hand over instead
void stage6_set_path_mode(int path_id, int mode);  // mode 0..4
int boss_last_stage_mode();    // stage id 7's final boss: 2 in the timed final phase
int stage9_tanks_destroyed();  // escorted tanks lost in stage id 9
void stage1_keep_hp(actor *a);  // stage 1: the walking robot's hit points by placement id
int stage1_restore_hp(actor *a);
int stage6_spawn_index(actor *a);
void stage6_walker_killed(actor *a);

// The last stage's final boss: 0 outside stage 7, 1 its ordinary regime, 2 the timed final phase;
// the clear at the end of the final countdown.
int boss_last_stage_mode();
void stage7_boss_clear();
void boss_last_stage_mode_set(int mode);  // tests: the timed final phase for 2, else the first phase

// Enemy shots and missiles.
void eshot_stage_reset();  // shot, lesson-rocket and sound counters; at stage start
void eshot_reset_marked_shot();
int eshot_marked_shot_fired();  // a marked owner's shot flew at a player since the last reset
int eshot_lesson_shot_near();   // such a shot came within 0.8 of its player
int eshot_lesson_rockets();     // lesson rockets fired since the stage reset
int eshot_row_flash_kind(int row);  // muzzle-flash kind of a shot row; -1 none or outside
void missile_stage_reset();
// Enemy-shot spawners; `target_point` null aims at the target player's viewpoint.
void eshot_fire(actor *owner, int row, int target, const vec3 *start, const vec3 *target_point,
                float speed, int hits);
void eshot_fire_tracking(actor *owner, int row, int target, const vec3 *start,
                         const vec3 *target_point, float speed, int hits);
void eshot_throw_grenade(actor *owner, int target, const vec3 *start, const vec3 *target_point,
                         int hits);
void eshot_fire_rocket(actor *owner, int target, const vec3 *start, const vec3 *target_point,
                       int hits);
void eshot_fire_rocket_lesson(actor *owner, int target, const vec3 *start,
                              const vec3 *target_point, int hits);
void eshot_fire_rocket_short(actor *owner, int target, const vec3 *start,
                             const vec3 *target_point, int hits);
void eshot_fire_rocket_slow(actor *owner, int target, const vec3 *start,
                            const vec3 *target_point, int hits);
int eshot_row_flash_kind(int row);  // muzzle-flash kind of a shot row; -1 none or outside
// Items, hostages and the stage-5 notices the soldiers raise.
void item_drop(actor *a, int kind);
void hostage_dead(actor *a);
void stage5_breakthrough(actor *a);
void stage5_enemy_killed(actor *a);

// Sets the finish byte of a marker object's work block (the first byte of every marker record),
// so its update removes it next frame; null or no work block: nothing. Returns 1.
int marker_finish(display_object *d);
// Shot spawners. owner: the firing actor (its marked and frozen bytes and angles are read);
// target: player index, -1 none; target_point: null aims at the target player; hits: 1 to hit.
// Without a free display object nothing is created (the counted results are then 0).
void eshot_fire(actor *owner, int row, int target, const vec3 *start, const vec3 *target_point, float speed,
                int hits);
void eshot_fire_tracking(actor *owner, int row, int target, const vec3 *start, const vec3 *target_point,
                         float speed, int hits);
void eshot_throw_grenade(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_throw_bomb(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
int eshot_drop_bomb(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_drop_bomb_slow(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket_fast(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket_lesson(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket_short(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket_curve_a(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket_curve_b(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
void eshot_fire_rocket_slow(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
int eshot_fire_rpg(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits);
// Launch angles in degrees (pitch, yaw, roll).
int eshot_fire_rpg_dive(actor *owner, int target, const vec3 *start, float pitch, float yaw, float roll);

// Shot initialisers, updates (1 removes) and draws.
int eshot_init_tracking(const vec3 *start, display_object *d, actor *owner, int row, int target,
                        const vec3 *target_point, float speed, int hits, int type);
int eshot_init_straight(actor *owner, int target, const vec3 *start, const vec3 *target_point, float speed, int hits,
                        int type, int row, display_object *d);
int eshot_init_rpg_dive(actor *owner, int target, const vec3 *start, const vec3 *angles_deg, display_object *d);
int32_t eshot_update_tracking(display_object *d);
int32_t eshot_update_straight(display_object *d);
int32_t eshot_update_rpg_dive(display_object *d);
void eshot_draw_glow_hit(display_object *d);
void eshot_draw_glow_miss(display_object *d);
void eshot_draw_model(display_object *d);
void eshot_sound(display_object *shot, int far_sound, int near_sound);

// Tracers: straight streaks that strike the scenery and never hurt anyone.
void tracer_fire(int heavy, const vec3 *start, const vec3 *direction, float speed);
// A tracer whose strike is its shooter's own: at the end of a life that met something, strike
// gets the point and its horizontal distance from camera 0. No cease-fire test.
using tracer_strike_fn = void (*)(const vec3 &point, float camera_distance);
void tracer_spawn(int heavy, const vec3 *start, const vec3 *direction, float speed, tracer_strike_fn strike);
void tracer_init(const vec3 *start, display_object *d, int heavy, const vec3 *direction, float speed);
int32_t tracer_update(display_object *d);
void tracer_draw(display_object *d);

// What a thrown-off figure keeps at the start of its kind work area (riders and soldiers alike).
struct thrown_state {
  motion_script player;
  float vx, vy, vz;
};
// Riders.
void rider_thrown(actor *a);           // DEAD handler of thrown figures
void rider_throw_off(actor *vehicle);  // throws the vehicle's riders and the figures beside it
int rider_burst(actor *a);
int rider_attack(actor *a);  // 1 when the attack script has ended

// Hostage (row 62) and stage-9 mission target (row 69).
void hostage_dead(actor *a);  // the DEAD of row 62, called by soldier_dead
int32_t target_hit(actor *a);  // the target's hit handler: 1 when it is brought down
void mission_target_start();
void mission_target_stage_reset();  // the target's hits and route; at stage start
void ally_route_reset();            // the figure's route table: none until its first route start

// Items.
void item_drop(actor *a, int kind);
int item_choose(actor *a);          // 1 shown (possibly as another kind), 0 removed
int32_t item_display_update(display_object *d);
void item_draw(display_object *d);
void item_set_size(display_object *d, float s);

// Stage-13 and stage-9 script services.
int32_t stage13_target_hit(actor *a);  // 1 when the hit removes the target
void stage13_reset_hits_per_flight();
void stage13_set_train_flag();
void stage13_set_hit_now();
int stage9_tanks_destroyed();
void stage9_set_tank_results_next();


// A vehicle's extra state (32 slots; the actor keeps its index in category_slot, -1 for none).
struct vehicle_slot {
  uint8_t used, route_loop, route_done, flag_byte;
  int16_t shot_count, frame_count, near, part_set, sound_order;
  int32_t program_count, gun_count;
  float last_ground_pitch, last_ground_roll, sideways;
  float turret_yaw, turret_target_yaw, turret_target_yaw2;
  float rotor_angle;
  float wreck_vy, wreck_fall_frames, wreck_bounce;
  vec3 pos_copy, rot_copy;
  float wheel_angle;
  float spring[8];  // target pitch, yaw, roll, height; gains pitch, yaw, roll, height
  oscillator body_osc;
  float body_a, body_b;
  display_object *markers, *gauge, *attached;
  int32_t attached_value;
  display_object *flame;  // the wreck's flame emitter while it holds it
  uint32_t flame_generation;
};

// Vehicle kinds: setup and per-frame routine of each vehicle row.
void car_setup(actor *a);
void car_frame(actor *a);
void armcar_setup(actor *a);
void armcar_frame(actor *a);
void heli_setup(actor *a);
void heli_frame(actor *a);
void tankbody_setup(actor *a);
void tankbody_frame(actor *a);
void gunship_setup(actor *a);
void gunship_frame(actor *a);
void ship_setup(actor *a);
void ship_frame(actor *a);
void quad_setup(actor *a);
void quad_frame(actor *a);

// Called by the vehicles and missiles, built by the stage scripts and the other enemy kinds.
void stage12_shake(const vec3 *point);
void stage14_shake_at(const vec3 *point);
void salvo_create(actor *carrier);
void stage8_missile_through(actor *a);

// 1 while the stage-2 lesson holds the soldier still.
int soldier_frozen(const actor *a);
