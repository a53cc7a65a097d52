// Vehicle actors: the shared frame and slots, the wreck, hits and sounds, routes along the
// placement's path points and the body sway. "MAIN LOOP" only; angles in degrees.
#pragma once
#include "enemy/enemy.h"
#include "gfx/math.h"

struct actor;

vehicle_slot *vehicle_slot_of(const actor *a);  // null without one
int vehicle_slot_alloc();                      // the slot index, -1 when all 32 are used
int vehicle_slots_used();

// A step of a kind's program: returns the next step.
using vehicle_step_fn = int (*)(actor *a);
// Runs program[step] (steps 0..count-1) and stores its result as the step; other steps idle.
void vehicle_run_program(actor *a, const vehicle_step_fn *program, int count);
int vehicle_idle(actor *a);  // 3
int vehicle_runs_program(const actor *a);  // eo, po and no placements

// Shared setup: WAIT, a slot, the first point's angles when the placement uses them.
void vehicle_common_setup(actor *a);

int32_t vehicle_hit(actor *a);
void vehicle_sound(actor *a, int sa, int sb, int sc);
int vehicle_sound_pan(int screen_x);  // 1..127
// The wreck's steps: the explosion (step 0) and the fall and burn (step 1, -1 when it ends).
int wreck_explode(actor *a);
int wreck_fall(actor *a);

// Routes: 1 when finished. Frames left: 0 on arrival, else the frames still needed.
int route_hop(actor *a);
int route_hop_loop(actor *a);
int route_drive(actor *a, float *frames_left);
int route_drive_fit(actor *a, float *frames_left);
float route_speed(const actor *a);  // units per frame

// Body sway on the joint "N_body" and the spring toward the ground.
void vehicle_body_kick(actor *a, float pitch_amount, float roll_amount);
void vehicle_body_shake(actor *a, float pitch_amount, float roll_amount);
void vehicle_spring_apply(actor *a);
void turret_target(actor *a);

// Trace (HB_TRACE_STAGE): vehicle steps, states and wreck frames.
void vehicle_trace_step(const actor *a, int from, int to);
