// Enemies, bosses, allies, items and stage scripts as the actor framework calls them.
#pragma once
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
void vehicle_setup(actor *a);
void vehicle_frame(actor *a);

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

// The last stage's final boss: 0 outside stage 7, 1 its ordinary regime, 2 the timed final phase;
// the clear at the end of the final countdown.
int boss_last_stage_mode();
void stage7_boss_clear();
void boss_last_stage_mode_set(int mode);  // the stand-in's answer until the final boss lands (tests)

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

// A vehicle's extra state.
struct vehicle_slot {
  int32_t in_use;
  display_object *attached;
  int32_t words[14];
};

// What the minimal bodies saw, for tests: calls by stage id and the last path mode handed over.
struct enemy_stub_record {
  int script_inits[15], script_frames[15];
  int path_mode_calls, last_path_id, last_path_mode;
};
enemy_stub_record *enemy_stub_seen();
