// Developer tools of the actor pass: the per-actor overlay, wait label and the two switches.
#pragma once

struct actor;

void actor_debug_stage_init();
void actor_debug_frame();
void actor_debug_bad_state(actor *a);  // logs an actor whose state is outside 0..4
