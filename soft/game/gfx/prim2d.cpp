// 2D primitives: the shared batch queue, its shapes and flush, the overlay-model queue and the
// fill-rate test buffer.
#include "gfx/prim2d.h"

#include "gfx/display.h"
#include "gfx/math.h"
#include "gfx/model_table.h"
#include "gfx/render_state.h"
#include "gfx/xform.h"
#include "platform/d3dx/math.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int k_blend_inv_src_alpha = 6;

prim2d_queue g_q;
// Keys of the open batch; `g_open` false stands for all keys -1.
bool g_open;
const void *g_key_texture;
int g_key_layer, g_key_type, g_key_blend;
bool g_dropping;  // the open batch did not fit: its vertices are dropped
uint32_t g_color = 0xFFFFFFFF;
float g_u, g_v, g_z;

d3d_vertex_buffer *g_vb[gfx_max_screens];

prim2d_model_entry g_models[prim2d_max_models];
int g_model_count, g_models_dropped;

d3d_vertex_buffer *g_quad_vb;
int g_quad_count;

int cur() { return gfx_get_current_screen(); }

void empty_queue() {
  g_open = false;
  g_dropping = false;
  g_q.point_filter = 1;
  g_q.vertex_count = 0;
  g_q.batch_count = 0;
  for (int &c : g_q.layer_batches) c = 0;
  std::memset(g_q.vertex, 0, sizeof g_q.vertex);
}

bool keys_match(const void *tex, int layer, int type, int blend) {
  return g_open && g_key_texture == tex && g_key_layer == layer && g_key_type == type && g_key_blend == blend;
}

// Room for a shape of n vertices under these keys; a shape that does not fit is dropped whole.
bool shape_fits(const void *tex, int layer, int type, int blend, int n) {
  const bool batch_ok = keys_match(tex, layer, type, blend) || g_q.batch_count < prim2d_max_batches;
  if (batch_ok && g_q.vertex_count + n <= prim2d_max_vertices) return true;
  if (!batch_ok) g_q.dropped_batches++;
  g_q.dropped_vertices += n;
  return false;
}

void textures_of(d3d_texture *const *textures, int count) {
  for (int s = 0; s < count && s < gfx_max_screens; s++) prim2d_set_batch_texture(s, textures[s]);
}

void put(float x, float y, uint32_t color, float u, float v) {
  g_color = color;
  g_u = u;
  g_v = v;
  prim2d_vertex(x, y);
}

void put(float x, float y, uint32_t color) {
  g_color = color;
  prim2d_vertex(x, y);
}

float clamp_depth(float depth) {
  if (depth < 0.1f) return 1.0f;
  return depth > 960.0f ? 960.0f : depth;
}

}  // namespace

const prim2d_queue *prim2d_get_queue() { return &g_q; }

const prim2d_model_entry *prim2d_get_model_queue(int *count, int *dropped) {
  if (count) *count = g_model_count;
  if (dropped) *dropped = g_models_dropped;
  return g_models;
}

int prim2d_create_buffers() {
  const int s = cur();
  empty_queue();
  if (!g_gfx_device || s < 0 || s >= gfx_max_screens) return 0;
  if (g_vb[s]) return 1;
  return g_gfx_device->create_vertex_buffer(prim2d_max_vertices * sizeof(prim2d_vertex_data),
                                            d3d_usage_dynamic | d3d_usage_writeonly, prim2d_fvf, d3d_pool_default,
                                            &g_vb[s]) == d3d_ok
             ? 1
             : 0;
}

void prim2d_release_buffers() {
  const int s = cur();
  if (s < 0 || s >= gfx_max_screens || !g_vb[s]) return;
  g_vb[s]->release();
  g_vb[s] = nullptr;
}

void prim2d_begin_batch(const void *texture_set, int layer, int type, int dest_blend) {
  if (keys_match(texture_set, layer, type, dest_blend)) return;
  g_open = true;
  g_key_texture = texture_set;
  g_key_layer = layer;
  g_key_type = type;
  g_key_blend = dest_blend;
  if (g_q.batch_count >= prim2d_max_batches || layer < 0 || layer > 2) {
    g_dropping = true;
    g_q.dropped_batches++;
    return;
  }
  g_dropping = false;
  prim2d_batch &b = g_q.batch[g_q.batch_count++];
  b = {};
  b.type = static_cast<uint8_t>(type);
  b.layer = static_cast<uint8_t>(layer);
  b.first_vertex = g_q.vertex_count;
  b.dest_blend = dest_blend;
  g_q.layer_batches[layer]++;
}

void prim2d_vertex(float x, float y) {
  if (!g_open || g_dropping || g_q.vertex_count >= prim2d_max_vertices) {
    g_q.dropped_vertices++;
    return;
  }
  g_q.vertex[g_q.vertex_count++] = {x, y, g_z, 1.0f, g_color, g_u, g_v};
  g_q.batch[g_q.batch_count - 1].vertex_count++;
}

void prim2d_set_color(uint32_t argb) { g_color = argb; }

void prim2d_set_uv(float u, float v) {
  g_u = u;
  g_v = v;
}

void prim2d_set_batch_texture(int screen, d3d_texture *texture) {
  if (!g_open || g_dropping || screen < 0 || screen >= gfx_max_screens) return;
  g_q.batch[g_q.batch_count - 1].texture[screen] = texture;
}

int prim2d_end_batch() {
  if (!g_open || g_dropping) return 0;
  prim2d_batch &b = g_q.batch[g_q.batch_count - 1];
  const int v = b.vertex_count;
  switch (b.type) {
    case d3d_pt_pointlist: b.prim_count = v; break;
    case d3d_pt_linelist: b.prim_count = v / 2; break;
    case d3d_pt_linestrip: b.prim_count = v > 0 ? v - 1 : 0; break;
    case d3d_pt_trianglelist: b.prim_count = v / 3; break;
    default: b.prim_count = 0; break;
  }
  return b.prim_count;
}

void prim2d_use_point_filter() { g_q.point_filter = 0; }

void prim2d_flush_layer(int layer) {
  const int s = cur();
  d3d_device *d = g_gfx_device;
  if (layer < 0 || layer > 2 || s < 0 || s >= gfx_max_screens) return;
  const display_record *dr = gfx_get_display();
  if (d && g_vb[s] && (g_q.vertex_count > 0 || g_q.layer_batches[layer] > 0)) {
    void *p = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(g_q.vertex_count) * sizeof(prim2d_vertex_data);
    if (g_q.vertex_count > 0 && g_vb[s]->lock(0, bytes, &p, d3d_lock_discard) == d3d_ok) {
      auto *out = static_cast<prim2d_vertex_data *>(p);
      const float dx = -640.0f * static_cast<float>(s) + static_cast<float>(dr->screen[s].x_offset);
      for (int i = 0; i < g_q.vertex_count; i++) {
        out[i] = g_q.vertex[i];
        out[i].x += dx;
      }
      g_vb[s]->unlock();
    }
    gfx_push_states();
    d->set_render_state(d3d_rs_fogenable, 0);
    d->set_texture(0, nullptr);
    d->set_render_state(d3d_rs_lighting, 0);
    d->set_render_state(d3d_rs_zwriteenable, 0);
    d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
    d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
    if (g_q.point_filter == 0) {
      d->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_point);
      d->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_point);
      d->set_texture_stage_state(0, d3d_tss_mipfilter, d3d_texf_none);
    }
    d->set_vertex_shader(prim2d_fvf);
    d->set_stream_source(0, g_vb[s], sizeof(prim2d_vertex_data));
    for (int i = 0; i < g_q.batch_count; i++) {
      const prim2d_batch &b = g_q.batch[i];
      if (b.layer != layer || b.prim_count <= 0) continue;
      if (b.texture[s]) d->set_texture(0, b.texture[s]);
      d->set_render_state(d3d_rs_destblend, static_cast<uint32_t>(b.dest_blend));
      d->draw_primitive(b.type, static_cast<uint32_t>(b.first_vertex), static_cast<uint32_t>(b.prim_count));
      if (b.texture[s]) d->set_texture(0, nullptr);
    }
    d->set_render_state(d3d_rs_fogenable, 1);
    gfx_pop_states();
  }
  if (layer == 1 && s == dr->screens - 1) empty_queue();
}

int prim2d_line(float x1, float y1, float x2, float y2, uint32_t color, int, int layer) {
  if (!shape_fits(nullptr, layer, d3d_pt_linelist, k_blend_inv_src_alpha, 2)) return 0;
  prim2d_begin_batch(nullptr, layer, d3d_pt_linelist, k_blend_inv_src_alpha);
  put(x1, y1, color);
  put(x2, y2, color);
  return prim2d_end_batch();
}

void prim2d_frame_rect(float x1, float y1, float x2, float y2, uint32_t color, int layer, int dest_blend) {
  if (!shape_fits(nullptr, layer, d3d_pt_linestrip, dest_blend, 7)) return;
  prim2d_begin_batch(nullptr, layer, d3d_pt_linestrip, dest_blend);
  put(x1, y1, 0);
  put(x1, y1, color);
  put(x1, y2, color);
  put(x2, y2, color);
  put(x2, y1, color);
  put(x1, y1, color);
  put(x1, y1, 0);
  prim2d_end_batch();
}

void prim2d_fill_rect(float x1, float y1, float x2, float y2, uint32_t color, int, int, int layer, int dest_blend) {
  if (!shape_fits(nullptr, layer, d3d_pt_trianglelist, dest_blend, 6)) return;
  prim2d_begin_batch(nullptr, layer, d3d_pt_trianglelist, dest_blend);
  put(x1, y1, color);
  put(x1, y2, color);
  put(x2, y2, color);
  put(x2, y2, color);
  put(x2, y1, color);
  put(x1, y1, color);
  prim2d_end_batch();
}

void prim2d_fill_triangle(prim2d_point a, prim2d_point b, prim2d_point c, uint32_t color_a, uint32_t color_b,
                          uint32_t color_c, int layer) {
  if (!shape_fits(nullptr, layer, d3d_pt_trianglelist, k_blend_inv_src_alpha, 3)) return;
  prim2d_begin_batch(nullptr, layer, d3d_pt_trianglelist, k_blend_inv_src_alpha);
  put(a.x, a.y, color_a);
  put(b.x, b.y, color_b);
  put(c.x, c.y, color_c);
  prim2d_end_batch();
}

void prim2d_fill_quad(prim2d_point a, prim2d_point b, prim2d_point c, prim2d_point d, uint32_t color_a,
                      uint32_t color_b, uint32_t color_c, uint32_t color_d, int layer, int dest_blend) {
  if (!shape_fits(nullptr, layer, d3d_pt_trianglelist, dest_blend, 6)) return;
  prim2d_begin_batch(nullptr, layer, d3d_pt_trianglelist, dest_blend);
  put(a.x, a.y, color_a);
  put(b.x, b.y, color_b);
  put(c.x, c.y, color_c);
  put(c.x, c.y, color_c);
  put(d.x, d.y, color_d);
  put(a.x, a.y, color_a);
  prim2d_end_batch();
}

void prim2d_draw_sprite(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, float angle,
                        uint32_t color, d3d_texture *const *textures, int dest_blend, int texture_count, int layer) {
  if (!shape_fits(textures, layer, d3d_pt_trianglelist, dest_blend, 6)) return;
  prim2d_point p[4] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
  if (angle != 0.0f) {
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const float c = std::cos(angle), s = std::sin(angle);
    for (prim2d_point &q : p) {
      const float dx = q.x - cx, dy = q.y - cy;
      q = {cx + dx * c + dy * s, cy - dx * s + dy * c};
    }
  }
  prim2d_begin_batch(textures, layer, d3d_pt_trianglelist, dest_blend);
  if (textures) textures_of(textures, texture_count);
  put(p[0].x, p[0].y, color, u1, v1);
  put(p[1].x, p[1].y, color, u1, v2);
  put(p[2].x, p[2].y, color, u2, v2);
  put(p[2].x, p[2].y, color, u2, v2);
  put(p[3].x, p[3].y, color, u2, v1);
  put(p[0].x, p[0].y, color, u1, v1);
  prim2d_end_batch();
}

void prim2d_draw_textured_line(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                               float width, uint32_t color_start, uint32_t color_end, d3d_texture *const *textures,
                               int dest_blend, int texture_count, int layer) {
  if (!shape_fits(textures, layer, d3d_pt_trianglelist, dest_blend, 6)) return;
  const float h = width * 0.5f;
  const float t = -std::atan2(y2 - y1, x2 - x1);
  const float c = std::cos(t), s = std::sin(t);
  const prim2d_point p1{x1 - h * c + h * s, y1 + h * c + h * s};
  const prim2d_point p2{x1 - h * c - h * s, y1 - h * c + h * s};
  const prim2d_point p3{x2 + h * c - h * s, y2 - h * c - h * s};
  const prim2d_point p4{x2 + h * c + h * s, y2 + h * c - h * s};
  prim2d_begin_batch(textures, layer, d3d_pt_trianglelist, dest_blend);
  if (textures) textures_of(textures, texture_count);
  put(p1.x, p1.y, color_start, u1, v1);
  put(p2.x, p2.y, color_start, u1, v2);
  put(p3.x, p3.y, color_end, u2, v2);
  put(p3.x, p3.y, color_end, u2, v2);
  put(p4.x, p4.y, color_end, u2, v1);
  put(p1.x, p1.y, color_start, u1, v1);
  prim2d_end_batch();
}

void prim2d_queue_model(float x, float y, float depth, model_handle handle, uint32_t argb, int dest_blend) {
  const float one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
  prim2d_queue_model_entry(argb, x, y, clamp_depth(depth), handle, one, zero, dest_blend);
}

void prim2d_queue_model_scaled(float x, float y, float depth, model_handle handle, uint32_t argb, float sx, float sy,
                               float sz, int dest_blend) {
  const float scale[3] = {sx, sy, sz}, zero[3] = {0, 0, 0};
  prim2d_queue_model_entry(argb, x, y, clamp_depth(depth), handle, scale, zero, dest_blend);
}

void prim2d_queue_model_rotated(float x, float y, float depth, model_handle handle, uint32_t argb, float rx, float ry,
                                float rz, int dest_blend) {
  const float one[3] = {1, 1, 1}, rot[3] = {rx, ry, rz};
  prim2d_queue_model_entry(argb, x, y, clamp_depth(depth), handle, one, rot, dest_blend);
}

void prim2d_queue_model_xform(float x, float y, float depth, model_handle handle, uint32_t argb, float sx, float sy,
                              float sz, float rx, float ry, float rz, int dest_blend) {
  const float scale[3] = {sx, sy, sz}, rot[3] = {rx, ry, rz};
  prim2d_queue_model_entry(argb, x, y, depth > 1000.0f ? 960.0f : depth, handle, scale, rot, dest_blend);
}

void prim2d_queue_model_entry(uint32_t argb, float x, float y, float depth, model_handle handle, const float scale[3],
                              const float rotation[3], int dest_blend) {
  if (cur() != 0) return;
  if (g_model_count >= prim2d_max_models) {
    g_models_dropped++;
    return;
  }
  prim2d_model_entry &e = g_models[g_model_count++];
  e.x = x;
  e.y = 480.0f - y;
  e.z = -depth - 40.0f;
  e.r = static_cast<float>(argb >> 16 & 0xFF) / 255.0f;
  e.g = static_cast<float>(argb >> 8 & 0xFF) / 255.0f;
  e.b = static_cast<float>(argb & 0xFF) / 255.0f;
  e.a = static_cast<float>(argb >> 24) / 255.0f;
  e.handle = handle;
  for (int i = 0; i < 3; i++) {
    e.scale[i] = scale[i];
    e.rotation[i] = rotation[i];
  }
  e.dest_blend = dest_blend;
}

void prim2d_draw_model_queue() {
  d3d_device *d = g_gfx_device;
  const int s = cur();
  if (!d || s < 0 || s >= gfx_max_screens) return;
  const math_dispatch &m = g_math.pose_zxy ? g_math : math_plain_set();
  d3d_matrix view{}, proj{};
  d->get_transform(d3d_ts_view, &view);
  d->get_transform(d3d_ts_projection, &proj);
  for (uint32_t st = 1; st <= 3; st++) d->set_texture(st, nullptr);
  gfx_push_states();
  d3d_matrix ortho, ident;
  d3dx_matrix_ortho_off_center_rh(&ortho, 0, 640, 0, 480, 0.1f, 1000.0f);
  d3dx_matrix_identity(&ident);
  d->set_transform(d3d_ts_projection, ortho);
  d->set_transform(d3d_ts_view, ident);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
  d->set_render_state(d3d_rs_zwriteenable, 0);
  d->set_texture_stage_state(0, d3d_tss_mipmaplodbias, 0);
  d->set_render_state(d3d_rs_fogenable, 0);
  mdl_reset_stage_cache();
  d->set_vertex_shader(0x352);
  const float xoff = static_cast<float>(gfx_get_display()->screen[s].x_offset) - 640.0f * static_cast<float>(s);
  for (int i = 0; i < g_model_count; i++) {
    const prim2d_model_entry &e = g_models[i];
    const vec3 pos{e.x + xoff, e.y, e.z};
    const vec3 rot{e.rotation[0], e.rotation[1], e.rotation[2]};
    alignas(16) matrix44 world;
    m.pose_zxy(&world, &pos, &rot);
    if (e.scale[0] != 1.0f && e.scale[1] != 1.0f) {
      const vec3 sc{e.scale[0], e.scale[1], e.scale[2]};
      m.scale(&world, &sc);
    }
    d->set_transform(d3d_ts_world, xf_to_device(world));
    if (e.dest_blend != k_blend_inv_src_alpha) d->set_render_state(d3d_rs_destblend, static_cast<uint32_t>(e.dest_blend));
    gfx_trace("overlay model %d %.3f %.3f %.3f %.3f", e.handle, e.r, e.g, e.b, e.a);
    mdl_draw_tinted(e.handle, e.r, e.g, e.b, e.a, 0);
    d->set_render_state(d3d_rs_destblend, k_blend_inv_src_alpha);
  }
  d->set_render_state(d3d_rs_cullmode, d3d_cull_cw);
  d->set_render_state(d3d_rs_fogenable, 1);
  mdl_reset_stage_cache();
  gfx_pop_states();
  for (uint32_t st = 0; st <= 2; st++) d->set_texture(st, nullptr);
  d->set_transform(d3d_ts_view, view);
  d->set_transform(d3d_ts_projection, proj);
}

void prim2d_clear_model_queue() { g_model_count = 0; }

int prim2d_create_quad_vb(int quads) {
  display_record *dr = gfx_get_display();
  d3d_device *d = dr->screen[0].device;
  prim2d_release_quad_vb();
  if (!d || quads <= 0 || quads > 65536) return 0;
  if (d->create_vertex_buffer(static_cast<uint32_t>(quads) * 4 * sizeof(prim2d_vertex_data),
                              d3d_usage_dynamic | d3d_usage_writeonly, prim2d_fvf, d3d_pool_default,
                              &g_quad_vb) != d3d_ok) {
    g_quad_vb = nullptr;
    return 0;
  }
  g_quad_count = quads;
  return 1;
}

void prim2d_fill_quad_vb(float w, float h, int quads) {
  if (!g_quad_vb) return;
  if (quads > g_quad_count) quads = g_quad_count;
  void *p = nullptr;
  if (quads <= 0 || g_quad_vb->lock(0, static_cast<uint32_t>(quads) * 4 * sizeof(prim2d_vertex_data), &p,
                                    d3d_lock_discard) != d3d_ok)
    return;
  auto *v = static_cast<prim2d_vertex_data *>(p);
  for (int i = 0; i < quads; i++) {
    *v++ = {0, 0, 0, 1, 0xFFFFFFFF, 0, 0};
    *v++ = {0, h, 0, 1, 0xFFFFFFFF, 0, 1};
    *v++ = {w, h, 0, 1, 0xFFFFFFFF, 1, 1};
    *v++ = {w, 0, 0, 1, 0xFFFFFFFF, 1, 0};
  }
  g_quad_vb->unlock();
}

void prim2d_draw_quad_vb(d3d_texture *texture) {
  d3d_device *d = gfx_get_display()->screen[0].device;
  if (!d || !g_quad_vb) return;
  d->begin_scene();
  d->set_texture(0, texture);
  d->set_vertex_shader(prim2d_fvf);
  d->set_stream_source(0, g_quad_vb, sizeof(prim2d_vertex_data));
  d->draw_primitive(d3d_pt_trianglefan, 0, static_cast<uint32_t>(g_quad_count) * 2);
  d->end_scene();
}

void prim2d_release_quad_vb() {
  if (g_quad_vb) g_quad_vb->release();
  g_quad_vb = nullptr;
  g_quad_count = 0;
}
