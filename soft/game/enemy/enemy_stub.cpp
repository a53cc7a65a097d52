// Minimal enemy bodies: every kind is a standing, shootable placeholder (its setup or INIT sets
// WAIT, MAIN does nothing, DEAD sets DELETE); stage scripts only count their calls.
#include "enemy/enemy.h"

#include "stage/actor.h"

namespace {
enemy_stub_record g_seen{};
void to_wait(actor *a) { actor_set_state(a, st_wait); }
void to_delete(actor *a) { actor_set_state(a, st_delete); }
void stay(actor *) {}
}  // namespace

void demo_figure_init(actor *a) { to_wait(a); }
void demo_figure_main(actor *a) { stay(a); }
void demo_figure_dead(actor *a) { to_delete(a); }
void demo_figure_delete(actor *a) { stay(a); }
void target14_init(actor *a) { to_wait(a); }
void target14_main(actor *a) { stay(a); }
void target14_dead(actor *a) { to_delete(a); }
void target14_delete(actor *a) { stay(a); }
void robot_init(actor *a) { to_wait(a); }
void robot_main(actor *a) { stay(a); }
void robot_dead(actor *a) { to_delete(a); }
void robot_part_init(actor *a) { to_wait(a); }
void robot_part_main(actor *a) { stay(a); }
void robot_part_dead(actor *a) { to_delete(a); }
void robot_part_delete(actor *a) { stay(a); }
void tank9_init(actor *a) { to_wait(a); }
void tank9_main(actor *a) { stay(a); }
void tank9_dead(actor *a) { to_delete(a); }
void tank9_delete(actor *a) { stay(a); }
void boss14_init(actor *a) { to_wait(a); }
void boss14_main(actor *a) { stay(a); }
void boss14_dead(actor *a) { to_delete(a); }
void boss14_delete(actor *a) { stay(a); }
void heli12_init(actor *a) { to_wait(a); }
void heli12_main(actor *a) { stay(a); }
void heli12_dead(actor *a) { to_delete(a); }
void heli12_delete(actor *a) { stay(a); }

void stage9_init() { ++g_seen.script_inits[9]; }
void stage12_init() { ++g_seen.script_inits[12]; }
void stage13_init() { ++g_seen.script_inits[13]; }
void stage14_init() { ++g_seen.script_inits[14]; }
void stage9_frame() { ++g_seen.script_frames[9]; }
void stage12_frame() { ++g_seen.script_frames[12]; }
void stage13_frame() { ++g_seen.script_frames[13]; }
void stage14_frame() { ++g_seen.script_frames[14]; }
int stage13_train_flag() { return 0; }
void stage13_train_flag_clear() {}

void stage12_shake(const vec3 *) { ++g_seen.stage12_shakes; }
void stage14_shake_at(const vec3 *) { ++g_seen.stage14_shakes; }


enemy_stub_record *enemy_stub_seen() { return &g_seen; }

int32_t stage13_target_hit(actor *) { return 0; }
void stage13_reset_hits_per_flight() {}
void stage13_set_train_flag() {}
void stage13_set_hit_now() {}
void stage9_set_tank_results_next() {}
// The stage-9 tanks destroyed, for the HUD and the results (the stage-9 script counts them).
int stage9_tanks_destroyed() { return 0; }
