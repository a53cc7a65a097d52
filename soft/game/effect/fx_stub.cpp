// Minimal effect spawners: each call is recorded (last 256), nothing is drawn.
#include "effect/fx.h"

namespace {
constexpr int kCalls = 256;
fx_call g_calls[kCalls];
int g_count = 0;

void record(const char *name, float a = 0, float b = 0, float c = 0, float d = 0) {
  if (g_count >= kCalls) {
    for (int i = 1; i < kCalls; ++i) g_calls[i - 1] = g_calls[i];
    g_count = kCalls - 1;
  }
  g_calls[g_count++] = fx_call{name, {a, b, c, d}};
}
}  // namespace

void fx_spawn_impact(float x, float y, float z, int type) { record("impact", x, y, z, type); }
void fx_emitter_spray(float x, float, float, int frame, int type) {
  record("emitter_spray", x, frame, type);
}
void fx_spawn_surface_hit(float x, float y, float z, uint32_t flags) {
  record("surface_hit", x, y, z, static_cast<float>(flags));
}
void fx_spawn_explosion(const vec3 *pos, const vec3 *, int type) {
  record("explosion", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
}
void fx_spawn_debris_plain(float x, float y, float z, int type) { record("debris", x, y, z, type); }
void fx_spawn_dust_puff(float x, float y, float z, int type) { record("dust_puff", x, y, z, type); }
void fx_spawn_joint_spray(const vec3 *pos, const vec3 *, const matrix44 *, int ground_kind,
                          int style) {
  record("joint_spray", pos ? pos->x : 0, ground_kind, style);
}
display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *, int type) {
  record("debris_burst", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
  return nullptr;
}
void fx_spawn_puff(float x, float y, float z, float, float, float, float, int type) {
  record("puff", x, y, z, type);
}
void fx_spawn_gunfire(const matrix44 *, int phase, int type) { record("gunfire", phase, type); }
display_object *fx_attach_model_effect(model_object *) { return nullptr; }
void fx_remove(display_object *) {}

int fx_call_count() { return g_count; }
const fx_call *fx_call_at(int i) { return i >= 0 && i < g_count ? &g_calls[i] : nullptr; }
void fx_calls_clear() { g_count = 0; }

void fx_ambient_reset() { record("ambient_reset"); }
void fx_smoke_screen_reset() { record("smoke_screen_reset"); }
void fx_debris_burst_init() { record("debris_burst_init"); }
void fx_surface_feedback_reset() { record("surface_feedback_reset"); }
display_object *fx_spawn_ambient(uint32_t rgb, int row) {
  record("ambient", static_cast<float>(rgb), row);
  return nullptr;
}
void fx_set_ambient_colour(display_object *, uint8_t level, uint8_t r, uint8_t g, uint8_t b) {
  record("ambient_colour", level, r, g, b);
}
void fx_spawn_camera_particles(int count, int type) { record("camera_particles", count, type); }
void fx_spawn_lens_flare(int type) { record("lens_flare", type); }
display_object *fx_spawn_white_flash(int frames, int) {
  record("white_flash", frames);
  return nullptr;
}
display_object *fx_spawn_binoculars(float zoom, int) {
  record("binoculars", zoom);
  return nullptr;
}
void fx_binoculars_set_zoom(display_object *, float zoom) { record("binoculars_zoom", zoom); }
void fx_binoculars_close(display_object *) { record("binoculars_close"); }
display_object *fx_spawn_afterimage(display_object *) {
  record("afterimage");
  return nullptr;
}
display_object *fx_spawn_lamp_glow(display_object *, float x, float y, float z, int) {
  record("lamp_glow", x, y, z);
  return nullptr;
}
void fx_spawn_muzzle_flash(const vec3 *pos, const vec3 *, int type) {
  record("muzzle_flash", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
}
void fx_spawn_ground_dust(const vec3 *pos, int tint, int variant) { record("ground_dust", pos ? pos->x : 0, tint, variant); }
void fx_shake_screen(const vec3 *, int mode, float amplitude) { record("shake", mode, amplitude); }
float fx_play_graded_sound(const vec3 *, int sound_class) {
  record("graded_sound", sound_class);
  return 0;
}
void fx_spawn_cloud_puff(const vec3 *pos, uint32_t rgb, int type) {
  record("cloud_puff", pos ? pos->y : 0, static_cast<float>(rgb), type);
}
void fx_spawn_debris(float x, float y, float z, const vec3 *, int, int type) { record("debris_piece", x, y, z, type); }
