// The visual effects' services the renderer's frame calls: the wind, the impact pool and the
// gunfire phases.
#pragma once
#include "gfx/math.h"

#include <cstdint>

// The wind: a base vector (set by the stage map) and the current one, the base scaled per axis by
// three factors in 0.6..1.2 drawn anew at the start of every frame render.
void fx_set_base_wind(const vec3 *base);
void fx_wind_step();
void fx_get_wind(vec3 *out);

// Empties the impact effect pool (display-list start).
void fx_impact_pool_reset();
// The five gunfire animation phases: back to their start values / advanced one step.
void fx_gunfire_phase_reset();
void fx_gunfire_phase_step();

// Spawners the actors call. Until the effects land, the calls are recorded (fx_calls).
struct display_object;
struct model_object;
struct matrix44;
void fx_spawn_impact(float x, float y, float z, int type);
void fx_emitter_spray(float x, float y, float z, int frame, int type);
void fx_spawn_surface_hit(float x, float y, float z, uint32_t flags);
void fx_spawn_explosion(const vec3 *pos, const vec3 *dir, int type);  // dir may be null
void fx_spawn_debris_plain(float x, float y, float z, int type);
void fx_spawn_dust_puff(float x, float y, float z, int type);
void fx_spawn_joint_spray(const vec3 *pos, const vec3 *dir, const matrix44 *m, int ground_kind,
                          int style);
display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *dir, int type);
void fx_spawn_puff(float x, float y, float z, float vx, float vy, float vz, float scale, int type);
void fx_spawn_gunfire(const matrix44 *joint, int phase, int type);
display_object *fx_attach_model_effect(model_object *model);  // the stage's model effect; may be null
void fx_remove(display_object *fx);                           // null ignored

// The record of the spawners' calls: name and up to four numbers.
struct fx_call {
  const char *name;
  float a[4];
};
int fx_call_count();
const fx_call *fx_call_at(int i);  // null outside the record
void fx_calls_clear();
