// The crew figure of a vehicle: a figure at the vehicle's "S_HUMAN" null that hides, rises and
// ducks, and can be shot in the head.
#pragma once
#include <cstdint>

struct actor;
struct display_object;
struct model_object;

enum crew_state : int16_t { crew_down = 0, crew_rising = 1, crew_up = 2, crew_ducking = 3 };
constexpr int crew_move_frames = 10;

display_object *actor_crew_create(actor *vehicle, const char *type_name);  // null when none free
void actor_crew_delete(display_object *crew);
void actor_crew_hide(display_object *crew);
void actor_crew_rise(display_object *crew);
void actor_crew_duck(display_object *crew);  // only while shown
int actor_crew_state(const display_object *crew);
int actor_crew_shown(const display_object *crew);
float actor_crew_height(const display_object *crew);  // -0.3 down .. +0.15 up
model_object *actor_crew_model(const display_object *crew);  // the figure's model (null: none)
int32_t actor_crew_update(display_object *crew);
void actor_crew_draw(display_object *crew);
// 1 (and sound 233) when the shown figure was hit this frame on "N_head".
int actor_crew_head_hit(actor *vehicle, display_object *crew);
