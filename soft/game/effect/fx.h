// The visual effects' catalogue: every spawner the game calls, the shared helpers and the global
// effect state the frame relies on (wind, impact slots, gunfire phases, surface-sound throttle).
// Main-loop thread only. A spawner that finds the object or work pool empty does nothing; a type
// outside its table or a null where none is allowed is ignored (and asserts in debug builds).
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct display_object;
struct model_object;

// The wind: a base vector (set by the stage map) and the current one, the base scaled per axis by
// three factors in 0.6..1.2 drawn anew at the start of every frame render.
void fx_set_base_wind(const vec3 *base);
void fx_wind_step();
void fx_get_wind(vec3 *out);

// Shared helpers.
void fx_remove(display_object *fx);  // frees the effect now (its free routine runs); null ignored
// Plays the class's sound by the squared distance d2 to camera 0 (near below 49, middle below 1225,
// else far); class 10 picks one of rows 0-3, class 12 plays nothing. Returns d2.
float fx_play_graded_sound(const vec3 *pos, int sound_class);
// Draw routine: world matrix from position and rotation (radians), scaled by the size triple, then
// the object's model; no model draws nothing.
void fx_draw_model_object(display_object *obj);
display_object *fx_set_object_pose(display_object *obj, const vec3 *pos, const vec3 *rot);

// Impacts: 23 types sharing 20 particle slots.
void fx_spawn_impact(float x, float y, float z, int type);
void fx_impact_pool_reset();
int fx_impact_slot_take();  // -1 when all 20 are in use
void fx_impact_slot_release(int i);
struct fx_impact_slot;
fx_impact_slot *fx_impact_slot_get(int i);  // null outside 0..19
int fx_impact_slots_in_use();
// One frame of a placed emitter's spray; type 0, 1 or 2.
void fx_emitter_spray(float x, float y, float z, int frame, int type);

// Surface hits: the low byte of flags is the surface kind; 0x10000 silent; 0x20000 the stage-7
// splash placement.
void fx_spawn_surface_hit(float x, float y, float z, uint32_t flags);
void fx_surface_feedback_reset();

// Debris pieces (types 0-9); model -1 takes the type's cell or model.
void fx_spawn_debris(float x, float y, float z, const vec3 *vel, int model, int type);
void fx_spawn_debris_plain(float x, float y, float z, int type);

// Puffs: the low byte of type picks one of 28 rows; bit 0x10000 spawns without wind drift.
void fx_spawn_puff(float x, float y, float z, float vx, float vy, float vz, float scale, int type);
void fx_spawn_smoke_puff(const vec3 *pos, const vec3 *vel, int type, int ignored);  // vel may be null

// Weapons: muzzle flash (types 0-6, with its casing), casing (types 0-3), gunfire (types 0-7).
void fx_spawn_muzzle_flash(const vec3 *pos, const vec3 *dir, int type);
void fx_spawn_casing(const vec3 *pos, const vec3 *dir, int ignored, int type);
void fx_spawn_gunfire(const matrix44 *joint, int phase, int type);
// The gunfire jitter: a counter and five phases, all 0 after the reset.
void fx_gunfire_phase_reset();
void fx_gunfire_phase_step();
uint32_t fx_gunfire_counter();
float fx_gunfire_phase(int i);  // 0 outside 0..4

// Screen shake (mode 0-3; from may be null) and the field-of-view kick.
void fx_shake_screen(const vec3 *from, int mode, float amplitude);
void fx_spawn_fov_kick(int a, int b);
void fx_get_shake(float out_degrees[3]);  // pitch, yaw, roll offsets last set

// Small particles: dust puffs (types 0-5), cloud puffs (0-1, rgb in the low 24 bits), light cards
// (0-7; no rotation lies flat), flame pieces (0-2; vel may be null), heat haze (0-1).
void fx_spawn_dust_puff(float x, float y, float z, int type);
void fx_spawn_cloud_puff(const vec3 *pos, uint32_t rgb, int type);
void fx_spawn_streak(const vec3 *pos, const vec3 *rot, float speed, int type);
void fx_spawn_spark_piece(const vec3 *pos, const vec3 *vel, int type);
void fx_spawn_heat_haze(const vec3 *pos, int type);
void fx_spawn_heat_haze_moving(const vec3 *pos, const vec3 *vel, float size, int type);

// Explosions and blasts. The scripted explosion faces the camera without a rotation; the engulfing
// fire lives until removed; the view blast ends when the camera enters a new area.
void fx_spawn_scripted_explosion(const vec3 *pos, const vec3 *rot, int ignored);
void fx_spawn_screen_wobble(float amplitude, float decay, int ignored);
void fx_spawn_glow(const vec3 *pos, int ignored);
display_object *fx_spawn_fire_engulf(int row);
display_object *fx_spawn_fire_field(const vec3 *pos, int ignored);
void fx_spawn_scorch(const vec3 *pos, float size);
void fx_spawn_view_blast(int ignored);
void fx_spawn_water_blast(const vec3 *pos, const vec3 *dir, int row);
void fx_spawn_shock_shell(const vec3 *pos, const vec3 *vel);
// The combined explosion: a glow, a fire burst (impact 10 for type 0, 15 for type 1) with its
// graded sound, two silent surface hits of the ground kind below and, over ground, a scorch. The
// direction is not read and may be null.
void fx_spawn_explosion(const vec3 *pos, const vec3 *dir, int type);
const float *fx_wobble_params();  // the five filter parameters last set

// Ambient particles (rows 0-4; at most two emitters), the ambient fade controller (one) and the
// camera particles (snow row 0, rain row 1; 0-500 particles; one field).
display_object *fx_spawn_ambient(uint32_t rgb, int row);
void fx_set_ambient_colour(display_object *emitter, uint8_t level, uint8_t r, uint8_t g, uint8_t b);
void fx_ambient_reset();
int fx_ambient_count();
void fx_spawn_ambient_fade(int hold_frames, uint32_t rgb);
void fx_ambient_fade_reset();
int fx_ambient_fade_active();
void fx_spawn_camera_particles(int count, int row);
void fx_set_camera_particle_count(int count);
int fx_camera_particle_count();  // 0 without a field

// Lens flares (types 0-3): the sun flare opposite light 0 with its controller, and a flare at a
// point, fading out while something hittable stands between it and the camera. Lens dust (colour
// 0 sand, 1 earth, 2 white) in front of the camera.
void fx_spawn_lens_flare(int type);
display_object *fx_spawn_flare(float x, float y, float z, int type);
display_object *fx_spawn_lens_dust(int colour);
void fx_flare_draw(display_object *flare);
// Glints (types 0-2) with a light trail on the screen: base and offset may be null (zero); the
// pose's rotation is in radians.
display_object *fx_spawn_glint(const vec3 *base, const vec3 *offset, int type, int ignored);
void fx_glint_set_pose(display_object *glint, const vec3 *base, const vec3 *rotation);
void fx_glint_set_visible(display_object *glint, int16_t on);
// Two glints on joint "N_head" of a model whose type draws from the "ENEMY10" pack (null for any
// other); they show while the model's object does and go with it.
display_object *fx_spawn_head_glints(model_object *model, int type);  // queues its 2D sprites (layer 2) for the whole display

// Ground effects: the dust ring and puffs on the ground below a point (nothing without ground or
// beyond 40 units; tint 2 grey; variants 1-3), its rising ring model, the spray at a joint (styles
// 0-4; m may be null, dir is not read) and the flat rings on the ground or water (types 0-5; dir
// may be null: a random turn).
void fx_spawn_ground_dust(const vec3 *pos, int tint, int variant);
void fx_spawn_smoke_ring(const vec3 *pos, float size, uint32_t colour);
void fx_spawn_joint_spray(const vec3 *pos, const vec3 *dir, const matrix44 *m, int ground_kind, int style);
void fx_spawn_ground_decal(const vec3 *pos, const vec3 *dir, int type);

// Spark bursts of point-sprite chips (types 0-2; dir may be null) and the one debris rain field of
// 200 pieces (a second spawn clears the live field's pieces).
display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *dir, int type);
void fx_spawn_debris_rain();
void fx_debris_rain_add(const vec3 *from, const vec3 *to, const vec3 *rot, int type);
int fx_debris_rain_live();   // pieces alive, 0 without a field
int fx_debris_rain_near();   // the camera within 18 units of crusher point 0

// The flame emitter: one at a time (a second start returns null while one lives). Mode 0 sprays
// flames every other frame while firing and smokes otherwise, mode 1 gives one flame per switch
// on, other modes emit nothing.
display_object *fx_flame_start();
void fx_flame_stop();
void fx_flame_set_pos(float x, float y, float z);
void fx_flame_set_dir(float x, float y, float z);
void fx_flame_set_mode(int mode);
void fx_flame_set_firing(int on);
void fx_flame_set_aux_a(int v);
void fx_flame_set_aux_b(int v);

// Twelve translucent copies of a display object's model trailing behind it; lives until removed
// or until its source is freed.
display_object *fx_spawn_afterimage(display_object *source);

// Screen flashes: the alarm flash (its frame count; red pulses and two beams), the fog white-out,
// the flare shot's light (|frames| held; mode 1 takes scene mode 2 at night) and a lamp glow that
// lives until removed.
display_object *fx_spawn_white_flash(int frames, int ignored);
void fx_spawn_fog_whiteout(int ignored);
void fx_spawn_flare_light(int frames, int mode);
display_object *fx_spawn_lamp_glow(display_object *ignored, float x, float y, float z, int ignored2);

// The last stage's final countdown: the scene tinted orange (255, 128, 48) under the afterimage
// filter at 160 until the object is freed (the stage's end clears it); the mode is kept in the
// type. Nothing happens without a free object or work block.
void fx_final_countdown_start(int mode);

// The record of the spawners' calls from outside the effects (effects spawning effects are not
// recorded): name and up to four numbers, the last 256.
struct fx_call {
  const char *name;
  float a[4];
};
int fx_call_count();
const fx_call *fx_call_at(int i);  // null outside the record
void fx_calls_clear();
// Arguments refused (a type outside its table, a null where none is allowed) since start.
int fx_bad_argument_count();

// The binoculars view on both screens until closed: the field of view narrowed by the zoom (the
// stage's prop opens with 2 and switches between 4 and 18), a sway, readouts, a scan band and the
// eyepiece mask. A zoom change takes five frames; zooms are clamped to 1..100. A handle that is no
// (longer a) binoculars view is ignored.
display_object *fx_spawn_binoculars(float zoom, int ignored);
void fx_binoculars_set_zoom(display_object *binoculars, float zoom);
void fx_binoculars_close(display_object *binoculars);
