// Developer tools of the actor pass: the actor overlay and the held debug camera. Neither is
// switched on by the game; developer menus and tests use the setters. "MAIN LOOP" only.
#pragma once
#include "gfx/math.h"

struct actor;

void debug_stage_init();  // zeroes the debug camera block
void debug_overlay_off();
void debug_camera_frame();
void debug_overlay_frame();
void debug_actor_text(const actor *a);
void debug_camera_hook(pose *camera);  // position, angles in radians

void debug_set_overlay(int on);
void debug_set_camera(int on);
int debug_overlay_slot();
void debug_set_overlay_slot(int slot);
// Label origin of the overlay from the projection of the point above the actor (the projected
// flag and screen point): clamped, then moved 40 to the left; (8, 8) when it did not project.
void debug_label_origin(int projected, int sx, int sy, int *x, int *y);
// The direction letters of a placement's flags ("" when none).
void debug_direction_letters(unsigned plain_f, unsigned e_group, char *out, int size);

void actor_debug_stage_init();  // the stage init's part: debug_stage_init, debug_overlay_off
void actor_debug_frame();       // debug_camera_frame, then debug_overlay_frame
void actor_debug_bad_state(actor *a);  // logs an actor whose state is outside 0..4
