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

void ally_setup_a(actor *a) { to_wait(a); }
void ally_frame_a(actor *a) { stay(a); }
void ally_setup_b(actor *a) { to_wait(a); }
void ally_frame_b(actor *a) { stay(a); }
void ally_setup_c(actor *a) { to_wait(a); }
void ally_frame_c(actor *a) { stay(a); }
void boss2_soldier_init(actor *a) { to_wait(a); }
void boss2_soldier_main(actor *a) { stay(a); }
void boss2_soldier_dead(actor *a) { to_delete(a); }
void boss2_soldier_delete(actor *a) { stay(a); }
void walker4_init(actor *a) { to_wait(a); }
void walker4_main(actor *a) { stay(a); }
void walker4_dead(actor *a) { to_delete(a); }
void walker4_delete(actor *a) { stay(a); }
void rotor4_init(actor *a) { to_wait(a); }
void rotor4_main(actor *a) { stay(a); }
void rotor4_dead(actor *a) { to_delete(a); }
void rotor4_delete(actor *a) { stay(a); }
void walker6_init(actor *a) { to_wait(a); }
void walker6_main(actor *a) { stay(a); }
void walker6_dead(actor *a) { to_delete(a); }
void walker6_delete(actor *a) { stay(a); }
void boss7_init(actor *a) { to_wait(a); }
void boss7_main(actor *a) { stay(a); }
void boss7_dead(actor *a) { to_delete(a); }
void boss7_delete(actor *a) { stay(a); }
void object8_init(actor *a) { to_wait(a); }
void object8_main(actor *a) { stay(a); }
void object8_dead(actor *a) { to_delete(a); }
void object8_delete(actor *a) { stay(a); }

void stage4_init() { ++g_seen.script_inits[4]; }
void stage6_init() { ++g_seen.script_inits[6]; }
void stage7_init() { ++g_seen.script_inits[7]; }
void stage8_init() { ++g_seen.script_inits[8]; }
void stage4_frame() { ++g_seen.script_frames[4]; }
void stage6_frame() { ++g_seen.script_frames[6]; }
void stage7_frame() { ++g_seen.script_frames[7]; }
void stage8_frame() { ++g_seen.script_frames[8]; }
void stage6_set_path_mode(int path_id, int mode) {
  ++g_seen.path_mode_calls;
  g_seen.last_path_id = path_id;
  g_seen.last_path_mode = mode;
}

void salvo_create(actor *) { ++g_seen.salvos; }
void stage8_missile_through(actor *) { ++g_seen.missiles_through; }


enemy_stub_record *enemy_stub_seen() { return &g_seen; }

