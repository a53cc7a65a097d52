// Wind, impact pool and gunfire phases: the parts of the effects the frame render relies on.
#include "effect/fx.h"

#include "platform/crt/rand.h"

namespace {
vec3 g_base_wind{0, 0, 0};
vec3 g_wind{0, 0, 0};
float g_phase[5];
constexpr float k_two_pi = 6.2831855f;
constexpr float k_phase_step[5] = {0.21f, 0.13f, 0.37f, 0.05f, 0.29f};

// 0.6..1.2 from the C runtime generator of the calling thread.
float wind_factor() { return static_cast<float>(crt_rand() % 32767) * (1.0f / 32767.0f) * 0.6f + 0.6f; }
}  // namespace

void fx_set_base_wind(const vec3 *base) {
  if (base) g_base_wind = *base;
}

void fx_wind_step() {
  float fx = wind_factor(), fy = wind_factor(), fz = wind_factor();
  g_wind = {g_base_wind.x * fx, g_base_wind.y * fy, g_base_wind.z * fz};
}

void fx_get_wind(vec3 *out) {
  if (out) *out = g_wind;
}

void fx_impact_pool_reset() {}

void fx_gunfire_phase_reset() {
  for (float &p : g_phase) p = 0;
}

void fx_gunfire_phase_step() {
  for (int i = 0; i < 5; i++) {
    g_phase[i] += k_phase_step[i];
    if (g_phase[i] >= k_two_pi) g_phase[i] -= k_two_pi;
  }
}
