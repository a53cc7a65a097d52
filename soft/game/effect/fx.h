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

// Stage scenery and scene scripts' effects (recorded like the spawners above until they land).
void fx_ambient_reset();
void fx_smoke_screen_reset();
void fx_debris_burst_init();
void fx_surface_feedback_reset();
display_object *fx_spawn_ambient(uint32_t rgb, int row);
void fx_set_ambient_colour(display_object *ambient, uint8_t level, uint8_t r, uint8_t g, uint8_t b);
void fx_spawn_camera_particles(int count, int type);
void fx_spawn_lens_flare(int type);
display_object *fx_spawn_white_flash(int frames, int ignored);
display_object *fx_spawn_binoculars(float zoom, int ignored);
void fx_binoculars_set_zoom(display_object *binoculars, float zoom);
void fx_binoculars_close(display_object *binoculars);
display_object *fx_spawn_afterimage(display_object *source);
display_object *fx_spawn_lamp_glow(display_object *ignored, float x, float y, float z, int ignored2);
void fx_spawn_muzzle_flash(const vec3 *pos, const vec3 *dir, int type);
void fx_spawn_ground_dust(const vec3 *pos, int tint, int variant);
void fx_shake_screen(const vec3 *from, int mode, float amplitude);
float fx_play_graded_sound(const vec3 *pos, int sound_class);
void fx_spawn_cloud_puff(const vec3 *pos, uint32_t rgb, int type);
void fx_spawn_debris(float x, float y, float z, const vec3 *vel, int model, int type);
