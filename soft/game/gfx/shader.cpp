// Shader set and post filters. Until the filter work lands a filter copies its source unchanged.
#include "gfx/shader.h"

#include "core/ini.h"
#include "core/log.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/post.h"
#include "gfx/shader_programs.h"
#include "platform/crt/rand.h"
#include "platform/d3dx/texture.h"
#include "platform/os/drives.h"
#include "platform/os/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
int g_prepass[16];
}

// ---- the shader set ----

namespace {

struct shader_slot {
  uint8_t created = 0;
  uint32_t handle = 0xFFFFFFFFu;  // none
};
struct texture_slot {
  uint8_t loaded = 0;
  d3d_texture *texture = nullptr;
};
struct shader_record {
  uint8_t usable[shader_technique_slots] = {};
  shader_slot vs[shader_vs_slots];
  shader_slot ps[shader_ps_slots];
  texture_slot tex[shader_texture_slots];
  // Fall-backs already logged, per slot and technique.
  uint8_t warned_vs[shader_vs_slots] = {}, warned_ps[shader_ps_slots] = {}, warned_tech[shader_technique_slots] = {};
  matrix44 view_proj{};
};

shader_record g_rec[gfx_max_screens];

const char *const k_texture_files[shader_tex_count] = {"toon.bmp", "binocs.dds", "ref.dds",
                                                       "mizu.bmp", "w_add.dds",  "w_mask.dds"};
const uint32_t k_texture_formats[shader_tex_count] = {d3d_fmt_a8r8g8b8, d3d_fmt_a4r4g4b4, d3d_fmt_a4r4g4b4,
                                                      d3d_fmt_v8u8,     d3d_fmt_a4r4g4b4, d3d_fmt_a4r4g4b4};

// Techniques: what each needs (-1 none) and sets.
struct technique_def {
  int vs, ps;
  int tex[2];     // required textures
  int stage1;     // texture slot put on stage 1 (-1 none)
};
const technique_def k_techniques[shader_technique_last + 1] = {
    {-1, -1, {-1, -1}, -1},
    {shader_vs_post, shader_ps_edge, {-1, -1}, -1},
    {shader_vs_postfill, shader_ps_draw_nonalpha, {-1, -1}, -1},
    {shader_vs_postfill_n, shader_ps_draw_nonalpha, {-1, -1}, -1},
    {shader_vs_post, shader_ps_post, {-1, -1}, -1},
    {shader_vs_post, shader_ps_post2, {-1, -1}, -1},
    {shader_vs_os3toon, shader_ps_toon, {shader_tex_toon, -1}, shader_tex_toon},
    {shader_vs_os3normal, shader_ps_os3normal_a, {-1, -1}, -1},
    {shader_vs_htoon, shader_ps_os3normal_a, {shader_tex_toon, -1}, shader_tex_toon},
    {shader_vs_os3normal_a, shader_ps_os3normal_a, {shader_tex_toon, -1}, shader_tex_toon},
    {shader_vs_os4normal_a, shader_ps_os3normal_a, {shader_tex_toon, -1}, shader_tex_toon},
    {shader_vs_os2normal_a, shader_ps_os3normal_a, {shader_tex_toon, -1}, shader_tex_toon},
    {shader_vs_objtoon_a, shader_ps_toon, {-1, -1}, shader_tex_toon},
    {shader_vs_ref, shader_ps_ref, {shader_tex_ref, -1}, shader_tex_ref},
    {shader_vs_riv, shader_ps_riv, {shader_tex_w_add, shader_tex_w_mask}, shader_tex_w_add},
};

// Water phases and river phases, shared by the screens (one step a frame).
struct water_state {
  double a = 0, b = 0.5, c = 0.1;
  float first[4] = {}, second[4] = {};
  double river[5] = {};
};
water_state g_water;
constexpr double k_two_pi = 6.283185307179586;

float g_tint[4] = {1, 1, 1, 1};

shader_record *record() {
  int s = gfx_get_current_screen();
  return (s >= 0 && s < gfx_max_screens) ? &g_rec[s] : &g_rec[0];
}

void set_consts(d3d_device *dev, int reg, const float *v, int count) {
  if (dev) dev->set_vertex_shader_constant(static_cast<uint32_t>(reg), v, static_cast<uint32_t>(count));
}
void set4(d3d_device *dev, int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_consts(dev, reg, v, 1);
}
// Every screen's device.
template <typename F> void each_screen(F f) {
  display_record *d = gfx_get_display();
  for (int i = 0; i < d->screens && i < gfx_max_screens; i++)
    if (d->screen[i].device) f(d->screen[i].device);
}

// Transposed copy into four registers (rows of the transpose are the columns).
void transposed(const matrix44 &m, float out[16]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) out[r * 4 + c] = m.m[c][r];
}
matrix44 multiply(const matrix44 &a, const matrix44 &b) {
  matrix44 r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

double wrap(double x, double period) {
  x = std::fmod(x, period);
  return x < 0 ? x + period : x;
}

bool vs_created(const shader_record &r, int n) { return n >= 0 && n < shader_vs_slots && r.vs[n].created; }
bool ps_created(const shader_record &r, int n) { return n >= 0 && n < shader_ps_slots && r.ps[n].created; }
bool tex_loaded(const shader_record &r, int n) { return n >= 0 && n < shader_texture_slots && r.tex[n].loaded; }

// Fixed function in place of vertex slot n: its declaration's vertex format, no pixel shader.
void fall_back(int vs_slot) {
  if (!g_gfx_device) return;
  int decl = vs_slot >= 0 && vs_slot < shader_vs_count ? shader_vs_def(vs_slot).decl : shader_decl_object;
  g_gfx_device->set_pixel_shader(0);
  g_gfx_device->set_vertex_shader(shader_decl_fvf(decl));
}

// A slot's shader when created; otherwise fixed function, logged once per slot.
void select(bool vertex, int n) {
  shader_record &r = *record();
  if (!g_gfx_device) return;
  const int slots = vertex ? shader_vs_slots : shader_ps_slots;
  const shader_slot *slot = n >= 0 && n < slots ? (vertex ? &r.vs[n] : &r.ps[n]) : nullptr;
  if (slot && slot->created) {
    if (vertex) g_gfx_device->set_vertex_shader(slot->handle);
    else g_gfx_device->set_pixel_shader(slot->handle);
    return;
  }
  uint8_t *warned = slot ? (vertex ? &r.warned_vs[n] : &r.warned_ps[n]) : nullptr;
  if (warned && !*warned) {
    *warned = 1;
    sys_log("shader: %s shader %d \"%s\" not created on screen %d; fixed function\n", vertex ? "vertex" : "pixel", n,
            vertex ? shader_vs_name(n) : shader_ps_name(n), gfx_get_current_screen());
  }
  if (vertex) fall_back(n);
  else g_gfx_device->set_pixel_shader(0);
}

void river_step() {
  double *p = g_water.river;
  p[4] = wrap(p[4] + 0.051, k_two_pi);
  p[0] = wrap(p[0] + 0.0011, 1.0);
  p[1] = wrap(p[1] - 0.0004, 1.0);
  p[2] = wrap(p[2] - 0.0005, 1.0);
  p[3] = wrap(p[3] + 0.0007, 1.0);
  const float c[3][4] = {{(float)p[0], (float)p[3], 0, 0},
                         {(float)p[0], (float)(p[1] + 0.001 * std::sin(p[4])), 0, 0},
                         {(float)p[2], (float)p[3], 0, 0}};
  set_consts(g_gfx_device, shader_reg_river, &c[0][0], 3);
}

void water_matrices() {
  const double a = g_water.a, b = g_water.b, c = g_water.c;
  float *f = g_water.first, *s = g_water.second;
  f[0] = (float)(std::cos(b) * 0.004);
  f[1] = (float)(std::sin(a) * -0.003);
  f[2] = (float)(std::sin(b) * 0.003);
  f[3] = (float)(std::cos(a) * 0.0102);
  s[0] = (float)((std::cos(b) + std::sin(c)) * 0.003);
  s[1] = (float)((std::cos(b) + std::sin(a)) * -0.0102);
  s[2] = (float)((std::sin(b) + std::sin(c)) * -0.0102);
  s[3] = (float)((std::cos(b) + std::cos(a)) * 0.003);
}

void set_bump(d3d_device *d, uint32_t stage, const float m[4]) {
  d->set_texture_stage_state(stage, d3d_tss_bumpenvmat00, d3d_as_bits(m[0]));
  d->set_texture_stage_state(stage, d3d_tss_bumpenvmat01, d3d_as_bits(m[1]));
  d->set_texture_stage_state(stage, d3d_tss_bumpenvmat10, d3d_as_bits(m[2]));
  d->set_texture_stage_state(stage, d3d_tss_bumpenvmat11, d3d_as_bits(m[3]));
}

}  // namespace

int shader_create_all() {
  d3d_device *dev = g_gfx_device;
  const int screen = gfx_get_current_screen();
  shader_record &r = *record();
  r = shader_record{};
  if (!dev) return 0;
  const uint32_t usage = gfx_get_display()->hw_vertex_processing ? 0u : static_cast<uint32_t>(d3d_usage_softwareprocessing);
  int failed = 0;
  for (int i = 0; i < shader_vs_count; i++) {
    const shader_program_def &def = shader_vs_def(i);
    uint32_t h = 0;
    if (dev->create_vertex_shader(shader_declaration(def.decl), def.text.c_str(), &h, usage) == d3d_ok) {
      r.vs[i].created = 1;
      r.vs[i].handle = h;
    } else {
      failed++;
      sys_log("shader: vertex shader %d \"%s\" not created on screen %d\n", i, def.name, screen);
    }
  }
  for (int i = 0; i < shader_ps_count; i++) {
    const shader_program_def &def = shader_ps_def(i);
    uint32_t h = 0;
    if (dev->create_pixel_shader(def.text.c_str(), &h) == d3d_ok) {
      r.ps[i].created = 1;
      r.ps[i].handle = h;
    } else {
      failed++;
      sys_log("shader: pixel shader %d \"%s\" not created on screen %d\n", i, def.name, screen);
    }
  }
  for (int i = 0; i < shader_tex_count; i++) {
    const std::string path = os_host_path((std::string(sys_get_data_dir()) + "\\shader\\" + k_texture_files[i]).c_str());
    d3d_texture *t = nullptr;
    if (d3dx_create_texture_from_file(dev, path.c_str(), d3dx_default, d3dx_default, 1, 0, k_texture_formats[i],
                                      d3d_pool_managed, d3dx_filter_linear, d3dx_filter_linear, 0, nullptr,
                                      &t) == d3d_ok) {
      r.tex[i].loaded = 1;
      r.tex[i].texture = t;
    } else {
      failed++;
      sys_log("shader: texture %d \"%s\" not created on screen %d\n", i, path.c_str(), screen);
    }
  }
  for (int t = shader_technique_first; t <= shader_technique_last; t++) {
    const technique_def &k = k_techniques[t];
    bool ok = vs_created(r, k.vs) && ps_created(r, k.ps);
    for (int x : k.tex)
      if (x >= 0 && !tex_loaded(r, x)) ok = false;
    r.usable[t] = ok ? 1 : 0;
  }
  int vs_n = 0, ps_n = 0, tex_n = 0, tech_n = 0;
  for (const auto &v : r.vs) vs_n += v.created;
  for (const auto &p : r.ps) ps_n += p.created;
  for (const auto &t : r.tex) tex_n += t.loaded;
  for (uint8_t u : r.usable) tech_n += u;
  sys_log("shader: screen %d: %d vertex shaders, %d pixel shaders, %d textures, %d techniques usable\n", screen, vs_n,
          ps_n, tex_n, tech_n);
  set4(dev, shader_reg_consts, 0, 0.5f, 1, 2);
  set4(dev, shader_reg_skin_consts, 1, -0.1f, 0.25f, 765.01f);
  set4(dev, shader_reg_alpha, 0, 0, 0, 1);
  set4(dev, shader_reg_tint, g_tint[0], g_tint[1], g_tint[2], g_tint[3]);
  shader_set_depth_fade(0.0250025f, -0.90009f);
  shader_set_box_offsets(0.5f);
  return failed == 0 ? 1 : 0;
}

void shader_release_all() {
  d3d_device *dev = g_gfx_device;
  shader_record &r = *record();
  for (int i = 0; i < shader_vs_slots; i++)
    if (r.vs[i].created && dev) dev->delete_vertex_shader(r.vs[i].handle);
  for (int i = 0; i < shader_ps_slots; i++)
    if (r.ps[i].created && dev) dev->delete_pixel_shader(r.ps[i].handle);
  for (auto &t : r.tex)
    if (t.texture) t.texture->release();
  r = shader_record{};
}

int shader_apply_technique(int technique) {
  d3d_device *dev = g_gfx_device;
  if (!dev) return 0;
  shader_record &r = *record();
  const bool valid = technique >= shader_technique_first && technique <= shader_technique_last;
  if (!valid || !r.usable[technique]) {
    if (technique >= 0 && technique < shader_technique_slots && !r.warned_tech[technique]) {
      r.warned_tech[technique] = 1;
      sys_log("shader: technique %d not usable on screen %d; fixed function\n", technique, gfx_get_current_screen());
    }
    fall_back(valid ? k_techniques[technique].vs : -1);
    return 0;
  }
  const technique_def &k = k_techniques[technique];
  if (technique == shader_tech_river) {
    river_step();
    dev->set_pixel_shader(r.ps[k.ps].handle);
    dev->set_vertex_shader(r.vs[k.vs].handle);
    dev->set_texture(1, r.tex[shader_tex_w_add].texture);
    dev->set_texture(2, r.tex[shader_tex_w_mask].texture);
    return 1;
  }
  if (k.stage1 >= 0) dev->set_texture(1, r.tex[k.stage1].texture);
  dev->set_pixel_shader(r.ps[k.ps].handle);
  dev->set_vertex_shader(r.vs[k.vs].handle);
  return 1;
}

void shader_clear_ps() {
  if (g_gfx_device) g_gfx_device->set_pixel_shader(0);
}
void shader_set_vs(int slot) { select(true, slot); }
void shader_set_ps(int slot) { select(false, slot); }
void shader_set_vs_if_created(int slot) { select(true, slot); }
void shader_set_ps_if_created(int slot) { select(false, slot); }

int shader_is_valid(int n, int kind) {
  const shader_record &r = *record();
  switch (kind) {
  case shader_kind_vs: return vs_created(r, n);
  case shader_kind_ps: return ps_created(r, n);
  case shader_kind_texture: return tex_loaded(r, n);
  default: return 0;
  }
}

int shader_technique_usable(int technique) {
  return technique >= 0 && technique < shader_technique_slots && record()->usable[technique];
}

void shader_set_texture(int stage, int slot) {
  if (g_gfx_device && stage >= 0) g_gfx_device->set_texture(static_cast<uint32_t>(stage), shader_get_texture(slot));
}
d3d_texture *shader_get_texture(int slot) {
  const shader_record &r = *record();
  return tex_loaded(r, slot) ? r.tex[slot].texture : nullptr;
}
d3d_texture *shader_get_bump_texture() { return shader_get_texture(shader_tex_mizu); }

const char *shader_vs_name(int slot) { return slot >= 0 && slot < shader_vs_count ? shader_vs_def(slot).name : ""; }
const char *shader_ps_name(int slot) { return slot >= 0 && slot < shader_ps_count ? shader_ps_def(slot).name : ""; }
int shader_vs_declaration(int slot) {
  return slot >= 0 && slot < shader_vs_count ? shader_vs_def(slot).decl : shader_decl_object;
}
uint32_t shader_decl_fvf(int decl) {
  static const uint32_t fvf[shader_decl_count] = {0x144, 0x444, 0x352, 0x35A, 0x125A};
  return decl >= 0 && decl < shader_decl_count ? fvf[decl] : 0;
}

void shader_set_view_proj(const matrix44 *view, const matrix44 *proj) {
  if (!view || !proj) return;
  shader_record &r = *record();
  r.view_proj = multiply(*view, *proj);
  float t[16];
  transposed(r.view_proj, t);
  set_consts(g_gfx_device, shader_reg_transform, t, 4);
}

void shader_set_world(const matrix44 *world) {
  if (!world) return;
  float t[16];
  transposed(multiply(*world, record()->view_proj), t);
  set_consts(g_gfx_device, shader_reg_transform, t, 4);
  transposed(*world, t);
  set_consts(g_gfx_device, shader_reg_object, t, 4);
}

void shader_set_light_dir(const vec3 *direction) {
  if (!direction) return;
  const float x = direction->x, y = direction->y, z = direction->z;
  const float len = std::sqrt(x * x + y * y + z * z);
  if (len > 0) set4(g_gfx_device, shader_reg_light, -x / len, -y / len, -z / len, 0);
  else set4(g_gfx_device, shader_reg_light, 0, 0, 0, 0);
}

void shader_set_eye(const vec3 *position) {
  if (position) set4(g_gfx_device, shader_reg_eye, position->x, position->y, position->z, 0);
}

void shader_set_tint(float r, float g, float b, float a) {
  g_tint[0] = r;
  g_tint[1] = g;
  g_tint[2] = b;
  g_tint[3] = a;
  each_screen([&](d3d_device *d) { set4(d, shader_reg_tint, r, g, b, a); });
}

void shader_set_depth_fade(float scale, float offset) {
  each_screen([&](d3d_device *d) { set4(d, shader_reg_fade, scale, offset, 0, 0); });
}

void shader_set_box_offsets(float d) {
  const float u = d / 1024.0f, v = d / 512.0f;
  const float c[4][4] = {{-u, -v, 0, 0}, {u, -v, 0, 0}, {-u, v, 0, 0}, {u, v, 0, 0}};
  set_consts(g_gfx_device, shader_reg_texel, &c[0][0], 4);
}

void shader_set_texel_offset(float u, float v, int set) {
  if (set >= 0 && set < 4) set4(g_gfx_device, shader_reg_texel + set, u / 1024.0f, v / 512.0f, 0, 0);
}

void shader_set_constant(int reg, const float *values, int count) {
  if (values && reg >= 0 && count > 0 && reg + count <= d3d_vs_constants) set_consts(g_gfx_device, reg, values, count);
}

void shader_set_bones(const matrix44 *bones, int count) {
  if (!bones || count <= 0) return;
  if (count > shader_max_bones) count = shader_max_bones;
  float regs[shader_max_bones * 3][4];
  for (int b = 0; b < count; b++)
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++) regs[b * 3 + r][c] = bones[b].m[c][r];
  set_consts(g_gfx_device, shader_reg_bones, &regs[0][0], count * 3);
}

void shader_set_blend_matrices(const matrix44 matrices[4]) {
  if (!matrices) return;
  float t[4][16];
  for (int i = 0; i < 4; i++) transposed(matrices[i], t[i]);
  set_consts(g_gfx_device, shader_reg_bones, t[0], 16);
}

void shader_set_shadow_light(const vec3 *point, float length) {
  if (point) set4(g_gfx_device, shader_reg_shadow, point->x, point->y, point->z, length);
}

void shader_water_step() {
  const double r = static_cast<double>(crt_rand() % 32767) / 32767.0;
  g_water.a = wrap(g_water.a - (r * 0.013 + 0.005 + 0.15), k_two_pi);
  g_water.b = wrap(g_water.b + (r * 0.014 + 0.005 + 0.088), k_two_pi);
  g_water.c = wrap(g_water.c + (r * 0.005 + 0.002 + 0.038), k_two_pi);
  water_matrices();
}

void shader_water_setup(int pass, d3d_texture *bump, d3d_texture *second) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  if (pass == 0) {
    d->set_texture(0, bump);
    d->set_texture_stage_state(0, d3d_tss_addressu, d3d_taddress_wrap);
    d->set_texture_stage_state(0, d3d_tss_addressv, d3d_taddress_wrap);
    set_bump(d, 0, g_water.first);
    d->set_texture_stage_state(0, d3d_tss_bumpenvlscale, d3d_as_bits(0.8f));
    d->set_texture_stage_state(0, d3d_tss_bumpenvloffset, d3d_as_bits(0.0f));
    d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_bumpenvmapluminance);
    d->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
    d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_current);
    d->set_texture(1, second);
    d->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_modulate);
    d->set_texture_stage_state(1, d3d_tss_colorarg1, d3d_ta_texture);
    d->set_texture_stage_state(1, d3d_tss_colorarg2, d3d_ta_current);
    // Projective coordinates from the camera-space position, framed by the screen's first camera.
    camera_frustum f;
    gfx_get_camera_frustum(&f, camera_of_screen(screen_id{gfx_get_current_screen()}));
    const float span = std::fabs(f.left) + std::fabs(f.right);
    const float k = span > 0 ? 1.0f / span : 0.0f;
    d3d_matrix m{};
    m.m[0][0] = -k / 16.0f;
    m.m[1][1] = k / 8.0f;
    m.m[2][0] = (0.5f - k * (f.right - span / 2)) * 0.625f;
    m.m[2][1] = 0.46875f;
    m.m[2][2] = 1.0f;
    d->set_transform(d3d_ts_texture0 + 1, m);
    d->set_texture_stage_state(1, d3d_tss_texcoordindex, d3d_tci_cameraspaceposition | 1);
    d->set_texture_stage_state(1, d3d_tss_texturetransformflags, d3d_ttff_count3 | d3d_ttff_projected);
  } else {
    set_bump(d, 0, g_water.second);
    d->set_render_state(d3d_rs_alphatestenable, 0);
    d->set_render_state(d3d_rs_alphablendenable, 1);
    d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
    d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
    d->set_render_state(d3d_rs_lighting, 0);
    d->set_texture(1, second);
    d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_selectarg2);
    d->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_texture);
    d->set_texture_stage_state(0, d3d_tss_alphaarg2, d3d_ta_current);
    d->set_texture_stage_state(1, d3d_tss_texcoordindex, 0);
    d->set_texture_stage_state(1, d3d_tss_texturetransformflags, d3d_ttff_disable);
  }
}

void shader_water_end() {
  if (g_gfx_device) g_gfx_device->set_texture_stage_state(1, d3d_tss_texcoordindex, 1);
}

void shader_water_matrices(float first[4], float second[4]) {
  for (int i = 0; i < 4; i++) {
    if (first) first[i] = g_water.first[i];
    if (second) second[i] = g_water.second[i];
  }
}

void shader_reset_animation() {
  g_water = water_state{};
  water_matrices();
}

int shader_write_text_tables() {
  const int screen = gfx_get_current_screen();
  const shader_record &r = *record();
  static const char *const decl_names[shader_decl_count] = {"screen", "screen4", "object", "skin4", "skin_indexed"};
  std::string t;
  char line[256];
  std::snprintf(line, sizeof line, "shader tables, screen %d\n\nvertex shaders\n", screen);
  t += line;
  for (int i = 0; i < shader_vs_count; i++) {
    std::snprintf(line, sizeof line, "%2d %-12s %-13s %s\n", i, shader_vs_name(i), decl_names[shader_vs_def(i).decl],
                  r.vs[i].created ? "created" : "not created");
    t += line;
  }
  t += "\npixel shaders\n";
  for (int i = 0; i < shader_ps_count; i++) {
    std::snprintf(line, sizeof line, "%2d %-14s %s\n", i, shader_ps_name(i), r.ps[i].created ? "created" : "not created");
    t += line;
  }
  t += "\ntechniques\n";
  for (int n = shader_technique_first; n <= shader_technique_last; n++) {
    const technique_def &k = k_techniques[n];
    std::string needs = "vs " + std::to_string(k.vs) + ", ps " + std::to_string(k.ps);
    for (int x : k.tex)
      if (x >= 0) needs += ", texture " + std::to_string(x);
    std::snprintf(line, sizeof line, "%2d %-40s %s\n", n, needs.c_str(), r.usable[n] ? "usable" : "not usable");
    t += line;
  }
  t += "\ntextures\n";
  for (int i = 0; i < shader_tex_count; i++) {
    std::snprintf(line, sizeof line, "%d %-11s %s\n", i, k_texture_files[i], r.tex[i].loaded ? "loaded" : "not loaded");
    t += line;
  }
  const std::string path = os_state_dir() + "/shader_tables_" + std::to_string(screen) + ".txt";
  std::FILE *f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(t.data(), 1, t.size(), f) == t.size();
  if (f && std::fclose(f) != 0) ok = false;
  sys_log("shader: tables of screen %d %s %s\n", screen, ok ? "written to" : "could not be written to", path.c_str());
  return ok ? 1 : 0;
}

void shader_filters_create() {}
void shader_filters_release() {}

void shader_set_prepass_level(int slot, int level) {
  if (slot >= 0 && slot < 16) g_prepass[slot] = level;
}

void shader_run_filter(int slot, d3d_texture *source, d3d_surface *target, int width, int height, d3d_texture *,
                       d3d_surface *) {
  if (!g_gfx_device || !source || !target) return;
  gfx_trace("filter %d", slot);
  g_gfx_device->set_render_target(target, gfx_get_target_depth());
  d3d_rect r{0, 0, width, height};
  post_draw_texture_rect(&r, 0xFFFFFFFF, source, &r, 1024, 512, 0, 1);
}
