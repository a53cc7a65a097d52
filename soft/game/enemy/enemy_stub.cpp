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



enemy_stub_record *enemy_stub_seen() { return &g_seen; }

