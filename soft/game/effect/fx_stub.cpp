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
