// Fog record, light table and the per-screen render-state stacks.
#include "gfx/render_state.h"

#include "gfx/display.h"
#include "gfx/shader.h"

#include <atomic>
#include <cassert>

namespace {

constexpr fog_record k_fog_defaults{1, 0xFFFFFFFF, 0.1f, 1000.0f, 0.0002f, d3d_fog_linear};
fog_record g_fog = k_fog_defaults;
light_slot g_lights[gfx_light_slots];

// Stacks: whole states, cull, source blend, destination blend, z enable, z function, lighting.
enum { k_all, k_cull, k_src, k_dest, k_zen, k_zfunc, k_light, k_kinds };
constexpr uint32_t k_stack_state[k_kinds] = {0, d3d_rs_cullmode, d3d_rs_srcblend, d3d_rs_destblend,
                                              d3d_rs_zenable, d3d_rs_zfunc, d3d_rs_lighting};
struct state_stack {
  int8_t depth[k_kinds];
  uint32_t block[gfx_state_levels];
  uint32_t saved[gfx_state_levels][k_kinds];
};
state_stack g_stacks[gfx_max_screens];
std::atomic<int> g_overflows{0};

state_stack &stack() { return g_stacks[gfx_get_current_screen() & 1]; }

void dropped() {
  g_overflows.fetch_add(1);
  assert(!"render-state stack depth exceeded");
}

// Runs fn on every screen's device, leaving the current screen as it was.
template <class F> void each_screen(F fn) {
  const int keep = gfx_get_current_screen();
  const int n = gfx_get_display()->screens;
  for (int s = 0; s < n; s++) {
    gfx_select_screen(&g_gfx_device, s);
    if (g_gfx_device) fn(g_gfx_device);
  }
  gfx_select_screen(&g_gfx_device, keep);
}

d3d_colorf to_float(uint32_t argb) {
  const float k = 1.0f / 255.0f;
  return {static_cast<float>((argb >> 16) & 255) * k, static_cast<float>((argb >> 8) & 255) * k,
          static_cast<float>(argb & 255) * k, 1.0f};
}

void apply_fog_all(d3d_device *d, const fog_record &f) {
  d->set_render_state(d3d_rs_rangefogenable, 1);
  d->set_render_state(d3d_rs_fogenable, 1);
  d->set_render_state(d3d_rs_fogcolor, f.color);
  d->set_render_state(d3d_rs_fogtablemode, static_cast<uint32_t>(f.table_mode));
  d->set_render_state(d3d_rs_fogvertexmode, d3d_fog_none);
  d->set_render_state(d3d_rs_fogstart, d3d_as_bits(f.start));
  d->set_render_state(d3d_rs_fogend, d3d_as_bits(f.end));
  d->set_render_state(d3d_rs_fogdensity, d3d_as_bits(f.density));
}

light_slot *used_slot(int8_t slot) {
  if (slot < 0 || slot >= gfx_light_slots || !g_lights[slot].in_use) return nullptr;
  return &g_lights[slot];
}

void push(int kind) {
  state_stack &st = stack();
  if (st.depth[kind] < 0 || st.depth[kind] >= gfx_state_levels || !g_gfx_device) return dropped();
  const int level = st.depth[kind];
  if (kind == k_all) {
    if (st.block[level]) g_gfx_device->capture_state_block(st.block[level]);
  } else {
    g_gfx_device->get_render_state(k_stack_state[kind], &st.saved[level][kind]);
  }
  st.depth[kind]++;
}

void pop(int kind) {
  state_stack &st = stack();
  if (st.depth[kind] <= 0 || st.depth[kind] > gfx_state_levels || !g_gfx_device) return dropped();
  const int level = --st.depth[kind];
  if (kind == k_all) {
    if (st.block[level]) g_gfx_device->apply_state_block(st.block[level]);
  } else {
    g_gfx_device->set_render_state(k_stack_state[kind], st.saved[level][kind]);
  }
}

}  // namespace

void gfx_init_fog() {
  g_fog = k_fog_defaults;
  if (g_gfx_device) apply_fog_all(g_gfx_device, g_fog);
}

void gfx_set_fog_enable(int32_t enable) {
  g_fog.enabled = enable;
  each_screen([&](d3d_device *d) {
    d->set_render_state(d3d_rs_rangefogenable, static_cast<uint32_t>(enable));
    d->set_render_state(d3d_rs_fogenable, static_cast<uint32_t>(enable));
  });
}

void gfx_set_fog_color_range(uint32_t color, float start, float end) {
  g_fog.color = color;
  g_fog.start = start;
  g_fog.end = end;
  each_screen([&](d3d_device *d) {
    d->set_render_state(d3d_rs_rangefogenable, 1);
    d->set_render_state(d3d_rs_fogenable, 1);
    d->set_render_state(d3d_rs_fogcolor, color);
    d->set_render_state(d3d_rs_fogstart, d3d_as_bits(start));
    d->set_render_state(d3d_rs_fogend, d3d_as_bits(end));
  });
}

void gfx_set_fog_color(uint32_t color) {
  g_fog.color = color;
  each_screen([&](d3d_device *d) { d->set_render_state(d3d_rs_fogcolor, color); });
}
void gfx_set_fog_start(float start) {
  g_fog.start = start;
  each_screen([&](d3d_device *d) { d->set_render_state(d3d_rs_fogstart, d3d_as_bits(start)); });
}
void gfx_set_fog_end(float end) {
  g_fog.end = end;
  each_screen([&](d3d_device *d) { d->set_render_state(d3d_rs_fogend, d3d_as_bits(end)); });
}
void gfx_set_fog_density(float density) {
  g_fog.density = density;
  each_screen([&](d3d_device *d) { d->set_render_state(d3d_rs_fogdensity, d3d_as_bits(density)); });
}
void gfx_set_fog_mode(int32_t mode) {
  g_fog.table_mode = mode;
  each_screen([&](d3d_device *d) { d->set_render_state(d3d_rs_fogtablemode, static_cast<uint32_t>(mode)); });
}

void gfx_set_fog_params(uint32_t color, float start, float end, float density, int32_t mode) {
  g_fog = {1, color, start, end, density, mode};
  each_screen([&](d3d_device *d) { apply_fog_all(d, g_fog); });
}

void gfx_get_fog_params(uint32_t *color, float *start, float *end, float *density, int32_t *mode) {
  if (color) *color = g_fog.color;
  if (start) *start = g_fog.start;
  if (end) *end = g_fog.end;
  if (density) *density = g_fog.density;
  if (mode) *mode = g_fog.table_mode;
}

const fog_record *gfx_get_fog() { return &g_fog; }

void gfx_restore_fog(const fog_record &fog) {
  g_fog = fog;
  each_screen([&](d3d_device *d) {
    apply_fog_all(d, g_fog);
    d->set_render_state(d3d_rs_rangefogenable, static_cast<uint32_t>(g_fog.enabled));
    d->set_render_state(d3d_rs_fogenable, static_cast<uint32_t>(g_fog.enabled));
  });
}

void gfx_reset_lights() {
  for (auto &l : g_lights) l.in_use = 0;
  gfx_add_light(0xFFFFFF, 0x303030, 0x505050, {1, -1, -1});
}

uint8_t gfx_add_light(uint32_t diffuse, uint32_t specular, uint32_t ambient, vec3 dir) {
  int i = 0;
  while (i < gfx_light_slots && g_lights[i].in_use) i++;
  if (i == gfx_light_slots) return 0xFF;
  d3d_light &l = g_lights[i].light;
  l.type = d3d_light_directional;
  l.diffuse = to_float(diffuse);
  l.specular = to_float(specular);
  l.ambient = to_float(ambient);
  l.position = {-dir.x, -dir.y, -dir.z};
  l.direction = {dir.x, dir.y, dir.z};
  l.range = 0;
  l.falloff = 1.0f;
  l.attenuation0 = 1.0f;
  l.attenuation1 = l.attenuation2 = 0;
  l.theta = l.phi = 0;
  if (g_gfx_device) g_gfx_device->set_light(static_cast<uint32_t>(i), l);
  g_lights[i].in_use = 1;
  return static_cast<uint8_t>(i);
}

void gfx_apply_lights() {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  for (int i = 0; i < gfx_light_slots; i++) {
    d->light_enable(static_cast<uint32_t>(i), g_lights[i].in_use ? 1 : 0);
    if (i == 0) {
      const d3d_vector &v = g_lights[0].light.direction;
      vec3 dir{v.x, v.y, v.z};
      shader_set_light_dir(&dir);
    }
    if (g_lights[i].in_use) d->set_light(static_cast<uint32_t>(i), g_lights[i].light);
  }
}

d3d_light *gfx_get_light(int slot) {
  return (slot >= 0 && slot < gfx_light_slots) ? &g_lights[slot].light : nullptr;
}
const light_slot *gfx_get_light_slot(int slot) {
  return (slot >= 0 && slot < gfx_light_slots) ? &g_lights[slot] : nullptr;
}

void gfx_set_light_colors(int8_t slot, uint32_t diffuse, uint32_t specular, uint32_t ambient) {
  light_slot *l = used_slot(slot);
  if (!l) return;
  l->light.diffuse = to_float(diffuse);
  l->light.specular = to_float(specular);
  l->light.ambient = to_float(ambient);
  l->diffuse = diffuse;
  l->specular = specular;
  l->ambient = ambient;
}
void gfx_set_light_diffuse(int8_t slot, uint32_t argb) {
  if (light_slot *l = used_slot(slot)) l->light.diffuse = to_float(l->diffuse = argb);
}
void gfx_set_light_ambient(int8_t slot, uint32_t argb) {
  if (light_slot *l = used_slot(slot)) l->light.ambient = to_float(l->ambient = argb);
}
void gfx_set_light_specular(int8_t slot, uint32_t argb) {
  if (light_slot *l = used_slot(slot)) l->light.specular = to_float(l->specular = argb);
}
void gfx_set_light_direction(int8_t slot, const vec3 *dir) {
  light_slot *l = used_slot(slot);
  if (l && dir) l->light.direction = {dir->x, dir->y, dir->z};
}
void gfx_get_light_colors(int8_t slot, uint32_t *diffuse, uint32_t *ambient, uint32_t *specular) {
  if (slot < 0 || slot >= gfx_light_slots) return;
  if (diffuse) *diffuse = g_lights[slot].diffuse;
  if (ambient) *ambient = g_lights[slot].ambient;
  if (specular) *specular = g_lights[slot].specular;
}

void gfx_set_ambient(uint32_t argb) {
  each_screen([&](d3d_device *d) { d->set_render_state(d3d_rs_ambient, argb); });
}
void gfx_set_mip_lod_bias(uint32_t value) {
  each_screen([&](d3d_device *d) {
    for (uint32_t s = 0; s < 4; s++) d->set_texture_stage_state(s, d3d_tss_mipmaplodbias, value);
  });
}

int gfx_create_state_blocks() {
  state_stack &st = stack();
  st = {};
  if (!g_gfx_device) return 0;
  int ok = 1;
  for (auto &b : st.block)
    if (g_gfx_device->create_state_block(d3d_sbt_all, &b) != d3d_ok) {
      b = 0;
      ok = 0;
    }
  return ok;
}

void gfx_delete_state_blocks() {
  state_stack &st = stack();
  for (auto &b : st.block) {
    if (b && g_gfx_device) g_gfx_device->delete_state_block(b);
    b = 0;
  }
  for (auto &d : st.depth) d = 0;
}

void gfx_push_states() { push(k_all); }
void gfx_pop_states() { pop(k_all); }
void gfx_push_cull_mode() { push(k_cull); }
void gfx_pop_cull_mode() { pop(k_cull); }
void gfx_push_src_blend() { push(k_src); }
void gfx_pop_src_blend() { pop(k_src); }
void gfx_push_dest_blend() { push(k_dest); }
void gfx_pop_dest_blend() { pop(k_dest); }
void gfx_push_zenable() { push(k_zen); }
void gfx_pop_zenable() { pop(k_zen); }
void gfx_push_zfunc() { push(k_zfunc); }
void gfx_pop_zfunc() { pop(k_zfunc); }
void gfx_push_lighting() { push(k_light); }
void gfx_pop_lighting() { pop(k_light); }
int gfx_state_stack_overflows() { return g_overflows.load(); }

void gfx_set_cull_cw() {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_cullmode, d3d_cull_cw);
}
void gfx_set_cull_none() {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_cullmode, d3d_cull_none);
}
void gfx_set_src_blend(uint32_t b) {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_srcblend, b);
}
void gfx_set_dest_blend(uint32_t b) {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_destblend, b);
}
void gfx_set_zenable(uint32_t v) {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_zenable, v);
}
void gfx_set_zfunc(uint32_t f) {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_zfunc, f);
}
void gfx_disable_lighting() {
  if (g_gfx_device) g_gfx_device->set_render_state(d3d_rs_lighting, 0);
}
