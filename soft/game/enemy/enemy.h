// Enemies, bosses, allies, items and stage scripts as the actor framework calls them.
#pragma once
#include "gfx/math.h"
#include "stage/actor_toolkit.h"

#include <cstdint>

struct actor;
struct display_object;

// Generic soldier handlers and the setup and per-frame routines of families A..I.
void soldier_main(actor *a);
void soldier_dead(actor *a);  // ends by setting DELETE
void soldier_delete(actor *a);
void soldier_setup_a(actor *a);
void soldier_frame_a(actor *a);
void soldier_setup_b(actor *a);
void soldier_frame_b(actor *a);
void soldier_setup_c(actor *a);
void soldier_frame_c(actor *a);
void soldier_setup_d(actor *a);
void soldier_frame_d(actor *a);
void soldier_setup_e(actor *a);
void soldier_frame_e(actor *a);
void soldier_setup_f(actor *a);
void soldier_frame_f(actor *a);
void ally_setup_a(actor *a);
void ally_frame_a(actor *a);
void ally_setup_b(actor *a);
void ally_frame_b(actor *a);
void ally_setup_c(actor *a);
void ally_frame_c(actor *a);

// Handler sets of the scripted kinds, vehicles, bosses, walkers, robots and items.
void stage1_figure_init(actor *a);
void stage1_figure_main(actor *a);
void stage1_figure_dead(actor *a);
void stage1_figure_delete(actor *a);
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
void target14_init(actor *a);
void target14_main(actor *a);
void target14_dead(actor *a);
void target14_delete(actor *a);
void walker4_init(actor *a);
void walker4_main(actor *a);
void walker4_dead(actor *a);
void walker4_delete(actor *a);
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
void walker6_init(actor *a);
void walker6_main(actor *a);
void walker6_dead(actor *a);
void walker6_delete(actor *a);
void heli12_init(actor *a);
void heli12_main(actor *a);
void heli12_dead(actor *a);
void heli12_delete(actor *a);
void boss7_init(actor *a);
void boss7_main(actor *a);
void boss7_dead(actor *a);
void boss7_delete(actor *a);
void object8_init(actor *a);
void object8_main(actor *a);
void object8_dead(actor *a);
void object8_delete(actor *a);
void item_init(actor *a);
void item_main(actor *a);
void item_dead(actor *a);
void item_delete(actor *a);
void item_wait(actor *a);

// Motion of the soldiers that step out or spring up (type-12 waits).
void soldier_appear_motion(actor *a);
void soldier_surprise_motion(actor *a);
void soldier_step_motion_prog(actor *a);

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
void stage7_actor_frame(actor *a);
int stage13_train_flag();        // non-zero once the row-18 object may leave WAIT
void stage13_train_flag_clear();  // another object is running: hand over instead
void stage6_set_path_mode(int path_id, int mode);  // mode 0..4
void stage1_note_hp(actor *a);
void stage1_keep_hp(actor *a);

// Enemy shots and missiles.
void eshot_reset_all();           // the 16 shot records and their count
void eshot_reset_marked_shot();
int eshot_marked_shot_fired();
int eshot_marked_shot_near();
void missile_stage_reset();

// Ends the marker object of the walker's path (its DELETE).
void marker_finish(actor *a);
// Sets the end flag of an extra display object; null does nothing. Returns 1.
int xobj_request_end(display_object *d);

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
void stage5_breakthrough(actor *a);
void stage5_enemy_killed(actor *a);
int eshot_fire(actor *owner, int row, int target, const vec3 *start, const vec3 *target_point, float speed,
               int hits);
void shot_row_flash(actor *a, const vec3 *position, int row);
void rider_throw_off(actor *vehicle);

// What the minimal bodies saw, for tests: calls by stage id and the last path mode handed over.
struct enemy_stub_record {
  int script_inits[15], script_frames[15];
  int path_mode_calls, last_path_id, last_path_mode;
  int stage12_shakes, stage14_shakes, salvos, missiles_through;
};
enemy_stub_record *enemy_stub_seen();
