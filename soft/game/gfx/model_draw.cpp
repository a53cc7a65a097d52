// Model drawing: the five draw-list interpreters, the per-screen stage cache, the matrix palette
// and the colour, tint and reflective draws.
#include "gfx/model_table.h"

#include "gfx/camera.h"
#include "gfx/model_local.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/xform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum interpreter : int { ip_plain, ip_lit, ip_shader, ip_tinted, ip_reflect };

constexpr int32_t not_set = -1;
constexpr int32_t no_texture = -2;

struct stage_cache {
  int32_t texture, address_u, address_v, color_op, alpha_op;
};
struct screen_cache {
  stage_cache stage[3];
  int32_t material;
};
screen_cache g_cache[gfx_max_screens];
const matrix44 *g_palette;
int g_palette_count;
uint8_t g_variant;
int g_draw_mode = -1, g_draw_param = -1;
bool g_material_locked;  // a colour draw keeps the caller's material
std::vector<matrix44> g_kept;  // the palette matrices opcode 14 computed

screen_cache &cache() { return g_cache[std::clamp(gfx_get_current_screen(), 0, gfx_max_screens - 1)]; }

void forget_stages() {
  for (stage_cache &s : cache().stage) s = {not_set, not_set, not_set, not_set, not_set};
}

void stage_value(d3d_device *d, uint32_t stage, uint32_t type, uint32_t value) {
  if (stage < 3) {
    stage_cache &s = cache().stage[stage];
    int32_t *slot = type == d3d_tss_addressu ? &s.address_u
                  : type == d3d_tss_addressv ? &s.address_v
                  : type == d3d_tss_colorop  ? &s.color_op
                  : type == d3d_tss_alphaop  ? &s.alpha_op
                                             : nullptr;
    if (slot) {
      if (*slot == static_cast<int32_t>(value)) return;
      *slot = static_cast<int32_t>(value);
    }
  }
  d->set_texture_stage_state(stage, type, value);
}

void stage_texture(d3d_device *d, uint32_t stage, int32_t slot) {
  stage_cache &s = cache().stage[stage];
  if (s.texture == slot) return;
  s.texture = slot;
  const int screen = gfx_get_current_screen();
  d3d_texture *t = slot >= 0 && slot < mdl_slots && screen >= 0 && screen < gfx_max_screens
                       ? mdl_tab().tex[screen][slot] : nullptr;
  d->set_texture(stage, t);
}

void unbind(d3d_device *d, uint32_t stage) {
  d->set_texture(stage, nullptr);
  if (stage < 3) cache().stage[stage].texture = no_texture;
}

void set_material(d3d_device *d, int32_t index) {
  if (g_material_locked || index < 0 || index >= mdl_max_materials) return;
  if (cache().material == index) return;
  cache().material = index;
  d->set_material(mdl_tab().materials[index]);
}

matrix44 device_matrix(d3d_device *d, uint32_t state) {
  d3d_matrix m{};
  d->get_transform(state, &m);
  return xf_from_device(m);
}

void transpose_rows(const matrix44 &m, float out[16]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) out[r * 4 + c] = m.m[c][r];
}

// Four registers from `reg`: the transposed matrix.
void set_transposed(d3d_device *d, int reg, const matrix44 &m) {
  float v[16];
  transpose_rows(m, v);
  d->set_vertex_shader_constant(static_cast<uint32_t>(reg), v, 4);
}

// c13: light 0's direction in model space, scaled to a far point.
void set_light_point(d3d_device *d, const matrix44 &world) {
  matrix44 inv;
  const d3d_light *l = gfx_get_light(0);
  if (!l || !xf_inverse(&inv, &world)) return;
  const float x = l->direction.x, y = l->direction.y, z = l->direction.z;
  const float v[4] = {-100 * (x * inv.m[0][0] + y * inv.m[1][0] + z * inv.m[2][0]),
                      -100 * (x * inv.m[0][1] + y * inv.m[1][1] + z * inv.m[2][1]),
                      -100 * (x * inv.m[0][2] + y * inv.m[1][2] + z * inv.m[2][2]), 200.0f};
  d->set_vertex_shader_constant(shader_reg_shadow, v, 1);
}

// The three passes of a reflective model's primitives.
void reflect_passes(d3d_device *d, const uint16_t *w, int32_t own_slot) {
  const int screen = gfx_get_current_screen();
  d3d_texture *own = own_slot >= 0 && own_slot < mdl_slots ? mdl_tab().tex[screen][own_slot] : nullptr;
  // The previous image is the target the scene pass does not draw into this frame.
  d3d_texture *previous = gfx_get_target_texture(post_get_scene_target() == 1 ? 1 : 0);
  d->set_render_state(d3d_rs_alphablendenable, 0);
  shader_water_setup(0, shader_get_bump_texture(), previous);
  d->draw_primitive(w[1], w[2], w[3]);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  shader_water_setup(1, shader_get_bump_texture(), own);
  d->draw_primitive(w[1], w[2], w[3]);
  shader_water_end();
  d3d_viewport vp{};
  d->get_viewport(&vp);
  if (vp.width != 640) return;
  camera_frustum f{};
  gfx_get_camera_frustum(&f, gfx_get_active_camera());
  const float span = std::fabs(f.left) + std::fabs(f.right);
  if (span <= 0) return;
  d3d_matrix m{};
  m.m[0][0] = -1.0f / (16 * span);
  m.m[1][1] = 2.0f / (16 * span);
  m.m[2][0] = (0.5f - (f.right - span / 2) / span) * 0.625f;
  m.m[2][1] = 0.46875f;
  m.m[2][2] = 1;
  d->set_texture(0, gfx_get_target_texture(7));
  d->set_texture_stage_state(0, d3d_tss_texcoordindex, d3d_tci_cameraspaceposition);
  d->set_texture_stage_state(0, d3d_tss_texturetransformflags, d3d_ttff_count3 | d3d_ttff_projected);
  d->set_transform(d3d_ts_texture0, m);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_one);
  d->set_render_state(d3d_rs_destblend, d3d_blend_one);
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_modulate);
  d->draw_primitive(w[1], w[2], w[3]);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
  d->set_texture_stage_state(0, d3d_tss_texturetransformflags, d3d_ttff_disable);
  d->set_texture_stage_state(0, d3d_tss_texcoordindex, 0);
}

struct run_args {
  int alternative = 0;
};

void run(const model_record &m, interpreter kind, const run_args &a) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  mdl_tables &t = mdl_tab();
  const int screen = gfx_get_current_screen();
  if (screen < 0 || screen >= gfx_max_screens) return;
  const int record = static_cast<int>(&m - t.models);
  const uint32_t flags = m.flags();
  const bool toon = (flags & mdl_flag_toon) != 0;
  const bool indexed = m.skinned() && (flags & mdl_flag_matrix_index);
  bool used[3] = {false, false, false};
  bool toon_applied = false, shader_ready = false;
  int bones = 4;
  int32_t reflect_texture = -1;
  const uint32_t sources = (flags & mdl_flag_vertex_color) ? d3d_mcs_color1 : d3d_mcs_material;
  const matrix44 world = device_matrix(d, d3d_ts_world);
  if (kind == ip_shader) {
    const matrix44 view = device_matrix(d, d3d_ts_view), proj = device_matrix(d, d3d_ts_projection);
    matrix44 vp;
    xf_multiply(&vp, &view, &proj);
    set_transposed(d, shader_reg_transform, vp);
    g_kept.assign(static_cast<size_t>(std::max(m.matrix_count, 0)), matrix44{});
  }
  const uint16_t *w = &t.words[m.draw_start];
  const uint16_t *end = &t.words[mdl_max_draw_words];
  for (;;) {
    if (w >= end) return;
    const uint16_t op = w[0];
    size_t len = 1;
    switch (op) {
      case 17: case 18: case 19: case 20: case 21: case 22: case 23: len = 3; break;
      case 3: len = 4; break;
      case 4: case 5: case 6: case 8: len = 6; break;
      case 7: case 13: len = 2; break;
      case 11: len = 5; break;
      case 14: case 15: len = 2 + (w + 1 < end ? w[1] : 0u); break;
      default: break;
    }
    if (static_cast<size_t>(end - w) < len) return;
    switch (op) {
      case 0: return;
      case 1: {
        d3d_vertex_buffer *vb = t.vb[screen][record];
        if (kind == ip_shader) {
          d->set_stream_source(0, vb, indexed ? 60 : 64);
          if (!indexed) {
            if (g_variant) return;  // the variant stops skinned draws at their vertex-program choice
            if (!shader_technique_usable(shader_tech_htoon)) {
              mdl_log_once("skin64", "model: technique 8 is not available; skinned models draw nothing");
              return;
            }
            shader_apply_technique(shader_tech_htoon);
            d->set_render_state(d3d_rs_vertexblend, 3);
            shader_ready = true;
          }
          break;
        }
        d->set_stream_source(0, vb, 52);
        if (kind == ip_reflect) {
          d->set_vertex_shader(0x352);
          break;
        }
        const uint32_t src = kind == ip_tinted ? static_cast<uint32_t>(d3d_mcs_material) : sources;
        d->set_render_state(d3d_rs_diffusematerialsource, src);
        d->set_render_state(d3d_rs_ambientmaterialsource, src);
        const bool shader_toon = toon && (kind == ip_lit || (kind == ip_tinted && !a.alternative));
        if (shader_toon && kind == ip_lit && g_variant) {
          shader_set_vs(shader_vs_sdwobj);
          toon_applied = true;
        } else if (shader_toon && shader_technique_usable(shader_tech_objtoon)) {
          shader_apply_technique(shader_tech_objtoon);
          cache().stage[1].texture = not_set;  // the technique put the toon ramp there
          toon_applied = true;
        } else {
          if (shader_toon) mdl_log_once("toon", "model: technique 12 is not available; toon models draw lit");
          d->set_vertex_shader(0x352);
        }
        if (toon_applied) {
          // c13 the light point, c0-c3 world x view x projection, c4-c7 world, all transposed.
          set_light_point(d, world);
          matrix44 wv, wvp;
          const matrix44 view = device_matrix(d, d3d_ts_view), proj = device_matrix(d, d3d_ts_projection);
          xf_multiply(&wv, &world, &view);
          xf_multiply(&wvp, &wv, &proj);
          set_transposed(d, shader_reg_transform, wvp);
          set_transposed(d, shader_reg_object, world);
        }
        if (kind == ip_lit) d->set_render_state(d3d_rs_vertexblend, 0);
        if (kind == ip_tinted) {
          const uint32_t op1 = a.alternative ? d3d_top_selectarg1 : d3d_top_modulate;
          for (uint32_t s = 0; s < 2; s++) {
            stage_value(d, s, d3d_tss_colorop, op1);
            d->set_texture_stage_state(s, d3d_tss_colorarg1, a.alternative ? d3d_ta_diffuse : d3d_ta_texture);
            if (!a.alternative) d->set_texture_stage_state(s, d3d_tss_colorarg2, d3d_ta_current);
            if (a.alternative) unbind(d, s);
          }
        }
        break;
      }
      case 3:
        if (kind == ip_reflect) {
          reflect_texture = w[1];
          break;
        }
        if (kind == ip_tinted && a.alternative) break;
        stage_value(d, 0, d3d_tss_addressu, w[2]);
        stage_value(d, 0, d3d_tss_addressv, w[3]);
        stage_texture(d, 0, w[1]);
        used[0] = true;
        if (kind == ip_shader) {
          shader_set_texture(1, shader_tex_toon);
          cache().stage[1].texture = not_set;
          used[1] = true;
        }
        break;
      case 4: case 5: {
        if (kind == ip_shader || kind == ip_reflect || (kind == ip_tinted && a.alternative)) break;
        const uint32_t s = op == 4 ? 1 : 2;
        stage_value(d, s, d3d_tss_addressu, w[2]);
        stage_value(d, s, d3d_tss_addressv, w[3]);
        stage_texture(d, s, w[1]);
        if (w[4]) stage_value(d, s, d3d_tss_colorop, w[4]);
        if (w[5]) stage_value(d, s, d3d_tss_alphaop, w[5]);
        used[s] = true;
        break;
      }
      case 7:
        if (kind == ip_plain || kind == ip_lit) set_material(d, w[1]);
        break;
      case 8:
        if (kind == ip_reflect) {
          reflect_passes(d, w, reflect_texture);
          break;
        }
        if (kind == ip_shader && !shader_ready) break;
        if ((kind == ip_shader || kind == ip_tinted) && w[5] == 0) {
          d->set_texture(0, nullptr);
          cache().stage[0].texture = no_texture;
        }
        d->draw_primitive(w[1], w[2], w[3]);
        break;
      case 9:
        switch (kind) {
          case ip_plain:
            for (uint32_t s = 1; s < 3; s++)
              if (used[s]) unbind(d, s);
            break;
          case ip_lit:
            for (uint32_t s = 0; s < 3; s++)
              if (used[s] || (s == 1 && toon_applied)) unbind(d, s);
            if (toon_applied) shader_clear_ps();
            break;
          case ip_shader:
            unbind(d, 1);
            shader_clear_ps();
            d->set_render_state(d3d_rs_vertexblend, 0);
            break;
          case ip_tinted:
            for (uint32_t s = 0; s < 3; s++) unbind(d, s);
            if (a.alternative)
              for (uint32_t s = 0; s < 2; s++) {
                d->set_texture_stage_state(s, d3d_tss_colorop, d3d_top_modulate);
                d->set_texture_stage_state(s, d3d_tss_colorarg1, d3d_ta_texture);
                d->set_texture_stage_state(s, d3d_tss_colorarg2, d3d_ta_current);
              }
            if (toon_applied) shader_clear_ps();
            forget_stages();
            break;
          case ip_reflect:
            for (uint32_t s = 0; s < 3; s++) d->set_texture(s, nullptr);
            mdl_reset_stage_cache();
            break;
        }
        return;
      case 11:
        if (kind != ip_shader || indexed) break;
        for (int k = 0; k < bones && k < 4; k++) {
          const uint16_t u = w[1 + k];
          if (u >= g_kept.size()) continue;
          float v[16];
          std::copy(&g_kept[u].m[0][0], &g_kept[u].m[0][0] + 16, v);
          d->set_vertex_shader_constant(static_cast<uint32_t>(shader_reg_bones + shader_blend_matrix_registers * k), v, 4);
        }
        break;
      case 13:
        if (kind != ip_shader) break;
        if (!indexed) {
          bones = std::clamp<int>(w[1], 1, 4);
          break;
        }
        {
          const int tech = w[1] == 3 ? shader_tech_os3normal_a : w[1] == 4 ? shader_tech_os4normal_a
                         : (w[1] == 1 || w[1] == 2) ? shader_tech_os2normal_a : 0;
          if (!tech || g_variant) return;
          if (!shader_technique_usable(tech)) {
            mdl_log_once("skin60", "model: technique %d is not available; skinned models draw nothing", tech);
            return;
          }
          shader_apply_technique(tech);
          shader_ready = true;
        }
        break;
      case 14:
        if (kind != ip_shader) break;
        for (uint16_t k = 0; k < w[1]; k++) {
          const uint16_t u = w[2 + k];
          if (u >= g_kept.size() || m.matrix_base + u >= mdl_max_matrices) continue;
          const matrix44 &caller = g_palette && u < g_palette_count ? g_palette[u] : world;
          matrix44 product, tr;
          xf_multiply(&product, &t.palette[m.matrix_base + u], &caller);
          transpose_rows(product, &tr.m[0][0]);
          g_kept[u] = tr;
          if (indexed && 22 + 3 * u <= 95)
            d->set_vertex_shader_constant(static_cast<uint32_t>(shader_reg_bones + shader_bone_registers * u), &tr.m[0][0], 3);
        }
        break;
      case 15:
        if (kind != ip_shader) break;
        for (uint16_t k = 0; k < w[1] && 20 + 3 * k + 2 <= 95; k++) {
          const uint16_t u = w[2 + k];
          if (u >= g_kept.size()) continue;
          d->set_vertex_shader_constant(static_cast<uint32_t>(shader_reg_bones + shader_bone_registers * k), &g_kept[u].m[0][0], 3);
        }
        break;
      case 17: case 18: case 19: case 20: case 21: case 22: {
        static const uint32_t types[6] = {d3d_tss_colorop,  d3d_tss_colorarg1, d3d_tss_colorarg2,
                                          d3d_tss_alphaop, d3d_tss_alphaarg1, d3d_tss_alphaarg2};
        if (w[1] < d3d_max_stages) stage_value(d, w[1], types[op - 17], w[2]);
        break;
      }
      case 23:
        if (w[1] < d3d_rs_count) d->set_render_state(w[1], w[2]);
        break;
      default:
        break;
    }
    w += len;
  }
}

}  // namespace

void mdl_reset_stage_cache() {
  forget_stages();
  cache().material = not_set;
}

void mdl_reset_material_cache() { cache().material = not_set; }

void mdl_reset_draw_cache(int mode, int parameter) {
  if (mode != -1) g_draw_mode = mode;
  if (parameter != -1) g_draw_param = parameter;
  forget_stages();
}

void mdl_set_matrix_palette(const matrix44 *matrices, int count) {
  g_palette = matrices;
  g_palette_count = matrices ? std::max(count, 0) : 0;
}

void mdl_set_shader_variant(int flag) { g_variant = flag != 0; }

void mdl_draw_simple(model_handle h) {
  const model_record *m = mdl_get_model(h);
  if (m && !m->skinned()) run(*m, ip_plain, {});
}

void mdl_draw(model_handle h) {
  const model_record *m = mdl_get_model(h);
  d3d_device *d = g_gfx_device;
  if (!m || !d) return;
  const uint32_t flags = m->flags();
  uint32_t cull = 0, fog = 0;
  if (flags & mdl_flag_no_cull) {
    d->get_render_state(d3d_rs_cullmode, &cull);
    d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  }
  if (flags & mdl_flag_no_fog) {
    d->get_render_state(d3d_rs_fogenable, &fog);
    d->set_render_state(d3d_rs_fogenable, 0);
  }
  run(*m, m->skinned() ? ip_shader : ip_lit, {});
  if (flags & mdl_flag_no_fog) d->set_render_state(d3d_rs_fogenable, fog);
  if (flags & mdl_flag_no_cull) d->set_render_state(d3d_rs_cullmode, cull);
}

void mdl_draw_tinted(model_handle h, float r, float g, float b, float a, int alternative) {
  const model_record *m = mdl_get_model(h);
  if (!m || m->skinned() || !g_gfx_device) return;
  mdl_reset_material_cache();
  d3d_material mt{};
  mt.diffuse = {0, 0, 0, a};
  mt.emissive = {r, g, b, 0};
  g_gfx_device->set_material(mt);
  run_args args;
  args.alternative = alternative;
  run(*m, ip_tinted, args);
}

void mdl_draw_reflective(model_handle h) {
  const model_record *m = mdl_get_model(h);
  if (m) run(*m, ip_reflect, {});
}

void mdl_draw_colored(model_handle h, int r, int g, int b, int a, int type) {
  d3d_device *d = g_gfx_device;
  if (!d || !mdl_get_model(h)) return;
  const float fr = static_cast<float>(r) / 255, fg = static_cast<float>(g) / 255;
  const float fb = static_cast<float>(b) / 255, fa = static_cast<float>(a) / 255;
  gfx_push_states();
  if (type >= 1 && type <= 4) {
    d3d_material mt{};
    if (type <= 2) mt.emissive = {fr, fg, fb, 1};
    else mt.diffuse = {fr, fg, fb, fa};
    mdl_reset_material_cache();
    d->set_material(mt);
    d->set_render_state(d3d_rs_colorvertex, 0);
    g_material_locked = true;
  }
  mdl_draw(h);
  g_material_locked = false;
  gfx_pop_states();
}
