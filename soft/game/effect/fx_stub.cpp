// Effects of the later families: each call is recorded, nothing happens yet.
#include "effect/fx_local.h"

void fx_spawn_explosion(const vec3 *pos, const vec3 *, int type) {
  fx_record("explosion", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
}
void fx_spawn_dust_puff(float x, float y, float z, int type) { fx_record("dust_puff", x, y, z, type); }
void fx_spawn_streak(const vec3 *pos, const vec3 *, float speed, int type) {
  fx_record("streak", pos ? pos->x : 0, pos ? pos->y : 0, speed, type);
}
void fx_spawn_heat_haze(const vec3 *pos, int type) {
  fx_record("heat_haze", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
}
display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *, int type) {
  fx_record("debris_burst", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
  return nullptr;
}
display_object *fx_spawn_lens_dust(int colour) {
  fx_record("lens_dust", colour);
  return nullptr;
}
void fx_spawn_ground_dust(const vec3 *pos, int tint, int variant) {
  fx_record("ground_dust", pos ? pos->x : 0, pos ? pos->y : 0, tint, variant);
}
void fx_spawn_ground_decal(const vec3 *pos, const vec3 *, int type) {
  fx_record("ground_decal", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
}
void fx_spawn_joint_spray(const vec3 *pos, const vec3 *, const matrix44 *, int ground_kind, int style) {
  fx_record("joint_spray", pos ? pos->x : 0, ground_kind, style);
}
display_object *fx_attach_model_effect(model_object *) { return nullptr; }
void fx_ambient_reset() { fx_record("ambient_reset"); }
void fx_smoke_screen_reset() { fx_record("smoke_screen_reset"); }
void fx_debris_burst_init() { fx_record("debris_burst_init"); }
display_object *fx_spawn_ambient(uint32_t rgb, int row) {
  fx_record("ambient", static_cast<float>(rgb), row);
  return nullptr;
}
void fx_set_ambient_colour(display_object *, uint8_t level, uint8_t r, uint8_t g, uint8_t b) {
  fx_record("ambient_colour", level, r, g, b);
}
void fx_spawn_camera_particles(int count, int type) { fx_record("camera_particles", count, type); }
void fx_spawn_lens_flare(int type) { fx_record("lens_flare", type); }
display_object *fx_spawn_white_flash(int frames, int) {
  fx_record("white_flash", frames);
  return nullptr;
}
display_object *fx_spawn_binoculars(float zoom, int) {
  fx_record("binoculars", zoom);
  return nullptr;
}
void fx_binoculars_set_zoom(display_object *, float zoom) { fx_record("binoculars_zoom", zoom); }
void fx_binoculars_close(display_object *) { fx_record("binoculars_close"); }
display_object *fx_spawn_afterimage(display_object *) {
  fx_record("afterimage");
  return nullptr;
}
display_object *fx_spawn_lamp_glow(display_object *, float x, float y, float z, int) {
  fx_record("lamp_glow", x, y, z);
  return nullptr;
}
void fx_spawn_cloud_puff(const vec3 *pos, uint32_t rgb, int type) {
  fx_record("cloud_puff", pos ? pos->y : 0, static_cast<float>(rgb), type);
}
