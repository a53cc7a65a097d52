// Effect polygon batcher.
#include "gfx/fxbatch.h"

#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/xform.h"

#include <cmath>
#include <cstring>

namespace {

struct screen_res {
  d3d_vertex_buffer *vb = nullptr;
  d3d_texture *atlas = nullptr;
};
screen_res g_screen[gfx_max_screens];

fx_vertex g_vertices[fx_max_vertices];
int g_count;
fx_batch g_batches[fx_max_batches];
int g_batch;  // current batch (0: none yet)
int32_t g_cur_type = -1, g_cur_blend = -1;
bool g_refused;  // the last begin needed a batch and the table was full

fx_vertex g_refract[fx_refract_max];
int g_refract_count;
fx_batch g_refract_batch;
bool g_refract_open;

screen_res &cur() { return g_screen[gfx_get_current_screen() & 1]; }
bool full() { return g_count > fx_full_above; }
bool refract_full() { return g_refract_count > fx_refract_full_above; }

int prims_of(int32_t type, int n) {
  switch (type) {
  case d3d_pt_pointlist: return n;
  case d3d_pt_linelist: return n / 2;
  case d3d_pt_trianglelist: return n / 3;
  case d3d_pt_trianglestrip:
  case d3d_pt_trianglefan: return n > 2 ? n - 2 : 0;
  default: return 0;
  }
}

fx_vertex make_vertex(const vec3 *p, const float *uv, uint32_t color) {
  fx_vertex v{p->x, p->y, p->z, color, fx_default_u, fx_default_v, fx_default_u, fx_default_v};
  if (uv) {
    v.u0 = uv[0];
    v.v0 = uv[1];
    v.u1 = uv[2];
    v.v1 = uv[3];
  }
  return v;
}

// The camera's right and up axes and its position in world space.
void camera_axes(vec3 *right, vec3 *up, vec3 *eye) {
  matrix44 inv;
  gfx_get_inverse_view(&inv);
  if (right) *right = {inv.m[0][0], inv.m[0][1], inv.m[0][2]};
  if (up) *up = {inv.m[1][0], inv.m[1][1], inv.m[1][2]};
  if (eye) *eye = {inv.m[3][0], inv.m[3][1], inv.m[3][2]};
}

vec3 add_scaled(vec3 p, vec3 a, float ka, vec3 b, float kb) {
  return {p.x + a.x * ka + b.x * kb, p.y + a.y * ka + b.y * kb, p.z + a.z * ka + b.z * kb};
}

// Frame of a position and an optional rotation: p' = local * R + position.
matrix34 frame_of(const vec3 *p, const vec3 *rotation) {
  matrix34 m;
  mtx_identity(&m);
  if (rotation) mtx_rotate_ypr_rad(&m, rotation->y, rotation->x, rotation->z);
  m.m[3][0] = p->x;
  m.m[3][1] = p->y;
  m.m[3][2] = p->z;
  return m;
}
vec3 in_frame(const matrix34 &m, float x, float y, float z) {
  vec3 v{x, y, z};
  mtx_transform_vec(&m, &v);
  return v;
}

// Adds corners top-left, bottom-left, bottom-right, top-right as two triangles (0 1 2, 2 3 0) with
// the texture rectangle (left, top, right, bottom) and one colour a corner.
void add_quad(const vec3 c[4], const float r[4], const uint32_t color[4]) {
  const float uv[4][4] = {{r[0], r[1], r[0], r[1]}, {r[0], r[3], r[0], r[3]}, {r[2], r[3], r[2], r[3]},
                          {r[2], r[1], r[2], r[1]}};
  static const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int i : order) fxbatch_vertex(&c[i], uv[i], color[i]);
}
void add_quad(const vec3 c[4], const float r[4], uint32_t color) {
  const uint32_t k[4] = {color, color, color, color};
  add_quad(c, r, k);
}

void billboard_corners(const vec3 *p, float angle, float hh, float hw, vec3 c[4]) {
  vec3 right, up;
  camera_axes(&right, &up, nullptr);
  const float s = std::sin(angle), k = std::cos(angle);
  const float local[4][2] = {{-hw, hh}, {-hw, -hh}, {hw, -hh}, {hw, hh}};
  for (int i = 0; i < 4; i++) {
    const float x = local[i][0] * k - local[i][1] * s, y = local[i][0] * s + local[i][1] * k;
    c[i] = add_scaled(*p, right, x, up, y);
  }
}

// A point in pixels of the current screen's target through the view and projection on its device
// (the camera the scene is drawn with); false when it lies behind the camera.
bool project(const vec3 &p, int *x, int *y) {
  d3d_device *d = g_gfx_device;
  if (!d) return false;
  d3d_matrix dv, dp;
  d3d_viewport vp;
  d->get_transform(d3d_ts_view, &dv);
  d->get_transform(d3d_ts_projection, &dp);
  d->get_viewport(&vp);
  const matrix44 view = xf_from_device(dv), proj = xf_from_device(dp);
  matrix44 m;
  xf_multiply(&m, &view, &proj);
  float w = 0;
  const vec3 n = xf_transform_coord(m, p, &w);
  if (!(w > 0)) return false;
  *x = static_cast<int>(std::floor(static_cast<float>(vp.x) + (1 + n.x) * static_cast<float>(vp.width) / 2));
  *y = static_cast<int>(std::floor(static_cast<float>(vp.y) + (1 - n.y) * static_cast<float>(vp.height) / 2));
  return true;
}

}  // namespace

int fxbatch_init_screen() {
  screen_res &r = cur();
  fxbatch_release_screen();
  d3d_device *d = g_gfx_device;
  if (!d || d->create_vertex_buffer(fx_max_vertices * sizeof(fx_vertex), d3d_usage_dynamic | d3d_usage_writeonly,
                                    fx_fvf, d3d_pool_default, &r.vb) != d3d_ok) {
    r.vb = nullptr;
    return 0;
  }
  r.atlas = mdl_get_texture(mdl_lookup_model("CMN", "44_EFFE"), gfx_get_current_screen());
  fxbatch_reset();
  return 1;
}

void fxbatch_release_screen() {
  screen_res &r = cur();
  if (r.vb) r.vb->release();
  r = screen_res{};
}

void fxbatch_reset() {
  g_count = 0;
  g_batch = 0;
  std::memset(g_batches, 0, sizeof g_batches);
  g_cur_type = g_cur_blend = -1;
  g_refused = false;
  g_refract_count = 0;
  g_refract_batch = fx_batch{};
  g_refract_open = false;
}

void fxbatch_begin(int32_t blend, int32_t type) {
  g_refused = false;
  if (full() || (type == g_cur_type && blend == g_cur_blend)) return;
  if (g_batch >= fx_max_batches - 1) {
    g_refused = true;
    return;
  }
  g_batch++;
  g_batches[g_batch] = {type, blend, 0, 0, g_count};
  g_cur_type = type;
  g_cur_blend = blend;
}

void fxbatch_vertex(const vec3 *p, const float *uv, uint32_t color) {
  if (!p || g_refused || full()) return;
  g_vertices[g_count++] = make_vertex(p, uv, color);
  g_batches[g_batch].vertices++;
}

void fxbatch_end() {
  if (g_refused || full()) return;
  fx_batch &b = g_batches[g_batch];
  b.prims = prims_of(b.type, b.vertices);
}

void fxbatch_refract_begin() {
  if (g_refract_open || refract_full()) return;
  g_refract_open = true;
  g_refract_batch = {d3d_pt_trianglelist, static_cast<int32_t>(d3d_blend_invsrcalpha), 0, 0, 0};
}
void fxbatch_refract_vertex(const vec3 *p, const float *uv, uint32_t color) {
  if (!p || refract_full()) return;
  g_refract[g_refract_count++] = make_vertex(p, uv, color);
  g_refract_batch.vertices++;
}
void fxbatch_refract_end() {
  if (refract_full()) return;
  g_refract_batch.prims = g_refract_batch.vertices / 3;
}

void fxbatch_cell_rect(int cell, float out[4]) {
  const int c = cell & 15, r = (cell >> 4) & 15;
  out[0] = static_cast<float>(c) / 16.0f;
  out[1] = static_cast<float>(r) / 16.0f;
  out[2] = out[0] + 1.0f / 16.0f - 1.0f / 1024.0f;
  out[3] = out[1] + 1.0f / 16.0f - 1.0f / 1024.0f;
}

void fxbatch_line(const vec3 *p0, const vec3 *p1, uint32_t color0, uint32_t color1, int32_t blend) {
  fxbatch_begin(blend, d3d_pt_linelist);
  fxbatch_vertex(p0, nullptr, color0);
  fxbatch_vertex(p1, nullptr, color1);
  fxbatch_end();
}

void fxbatch_billboard(const vec3 *p, float angle, float hh, float hw, uint32_t color, int cell, int32_t blend) {
  vec3 c[4];
  billboard_corners(p, angle, hh, hw, c);
  float r[4];
  fxbatch_cell_rect(cell, r);
  fxbatch_begin(blend, d3d_pt_trianglelist);
  add_quad(c, r, color);
  fxbatch_end();
}

void fxbatch_billboard_y(const vec3 *p, float, float hh, float hw, uint32_t color, int cell, int32_t blend) {
  vec3 eye;
  camera_axes(nullptr, nullptr, &eye);
  const int32_t h = vec_atan2_angle16(p->x - eye.x, p->z - eye.z) + 0x4000;
  const float *sine = vec_get_sin_table();
  const float s = sine[h & 0xFFFF], k = sine[(h + 0x4000) & 0xFFFF];
  const vec3 c[4] = {{p->x - hw * s, p->y + hh, p->z - hw * k},
                     {p->x - hw * s, p->y - hh, p->z - hw * k},
                     {p->x + hw * s, p->y - hh, p->z + hw * k},
                     {p->x + hw * s, p->y + hh, p->z + hw * k}};
  float r[4];
  fxbatch_cell_rect(cell, r);
  fxbatch_begin(blend, d3d_pt_trianglelist);
  add_quad(c, r, color);
  fxbatch_end();
}

void fxbatch_quad_rot(const vec3 *p, const vec3 *rotation, float hh, float hw, uint32_t color, int cell,
                      int32_t blend) {
  const matrix34 m = frame_of(p, rotation);
  const vec3 c[4] = {in_frame(m, -hw, hh, 0), in_frame(m, -hw, -hh, 0), in_frame(m, hw, -hh, 0),
                     in_frame(m, hw, hh, 0)};
  float r[4];
  fxbatch_cell_rect(cell, r);
  fxbatch_begin(blend, d3d_pt_trianglelist);
  add_quad(c, r, color);
  fxbatch_end();
}

void fxbatch_ribbon(int n, const vec3 *pts, const float *hw, const uint32_t *colors, int cell, int32_t blend) {
  if (n < 2 || !pts || !hw || !colors) return;
  vec3 up;
  camera_axes(nullptr, &up, nullptr);
  float r[4];
  fxbatch_cell_rect(cell, r);
  fxbatch_begin(blend, d3d_pt_trianglelist);
  for (int k = 0; 2 * k + 1 < n; k++) {
    const vec3 &a = pts[2 * k], &b = pts[2 * k + 1];
    const float w = hw[2 * k];
    const vec3 c[4] = {add_scaled(a, up, w, up, 0), add_scaled(a, up, -w, up, 0), add_scaled(b, up, -w, up, 0),
                       add_scaled(b, up, w, up, 0)};
    const uint32_t col[4] = {colors[2 * k], colors[2 * k], colors[2 * k + 1], colors[2 * k + 1]};
    add_quad(c, r, col);
  }
  fxbatch_end();
}

void fxbatch_bent_quad(const vec3 *p, const vec3 *rotation, float h, float w, uint32_t color, int cell,
                       int32_t blend) {
  vec3 rot{0, 0, 0};
  if (rotation) {
    rot = *rotation;
  } else {
    vec3 eye;
    camera_axes(nullptr, nullptr, &eye);
    rot.y = std::atan2(p->x - eye.x, p->z - eye.z) + 3.14159265f;
  }
  const matrix34 m = frame_of(p, &rot);
  float r[4];
  fxbatch_cell_rect(cell, r);
  const float mid = r[1] + 1.0f / 32.0f - 1.0f / 1024.0f;
  const float upper[4] = {r[0], r[1], r[2], mid};
  const float lower[4] = {r[0], r[1] + 1.0f / 32.0f, r[2], r[3]};
  const float x = w / 2, low = h * 0.15f;
  const vec3 a[4] = {in_frame(m, -x, h, x), in_frame(m, -x, low, x), in_frame(m, x, low, x), in_frame(m, x, h, x)};
  const vec3 b[4] = {in_frame(m, -x, low, x), in_frame(m, -x, 0, 1.7f * w), in_frame(m, x, 0, 1.7f * w),
                     in_frame(m, x, low, x)};
  fxbatch_begin(blend, d3d_pt_trianglelist);
  add_quad(a, upper, color);
  add_quad(b, lower, color);
  fxbatch_end();
}

void fxbatch_fan_triangle(const vec3 *p, const vec3 *rotation, float width, float length, uint32_t tip,
                          uint32_t base, float, int32_t blend) {
  const matrix34 m = frame_of(p, rotation);
  const vec3 l = in_frame(m, -width / 2, 0, length), r = in_frame(m, width / 2, 0, length);
  fxbatch_begin(blend, d3d_pt_trianglelist);
  fxbatch_vertex(p, nullptr, tip);
  fxbatch_vertex(&l, nullptr, base);
  fxbatch_vertex(&r, nullptr, base);
  fxbatch_end();
}

void fxbatch_quad4(const fx_corner corners[4], int cell, int32_t blend) {
  if (!corners) return;
  float r[4];
  fxbatch_cell_rect(cell, r);
  fxbatch_begin(blend, d3d_pt_trianglelist);
  static const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int i : order) {
    const fx_corner &c = corners[i];
    const float u = r[0] + c.du / 16.0f, v = r[1] + c.dv / 16.0f;
    const float uv[4] = {u, v, u, v};
    fxbatch_vertex(&c.p, uv, c.color);
  }
  fxbatch_end();
}

void fxbatch_refract_quad(const vec3 *p, float, float hh, float hw, uint32_t color, int cell, float in_tl,
                          float in_bl, float in_br, float in_tr) {
  if (!p) return;
  vec3 c[4];
  billboard_corners(p, 0, hh, hw, c);
  int l, t, r, b;
  if (!project(c[0], &l, &t) || !project(c[2], &r, &b)) return;
  if (!(l < r) || !(t < b)) return;
  float cell_r[4];
  fxbatch_cell_rect(cell, cell_r);
  const float L = static_cast<float>(l), T = static_cast<float>(t), R = static_cast<float>(r),
              B = static_cast<float>(b);
  const float uv[4][4] = {{cell_r[0], cell_r[1], (L + in_tl) / 1024, (T + in_tl) / 512},
                          {cell_r[0], cell_r[3], (L + in_bl) / 1024, (B - in_bl) / 512},
                          {cell_r[2], cell_r[3], (R - in_br) / 1024, (B - in_br) / 512},
                          {cell_r[2], cell_r[1], (R - in_tr) / 1024, (T + in_tr) / 512}};
  fxbatch_refract_begin();
  static const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int i : order) fxbatch_refract_vertex(&c[i], uv[i], color);
  fxbatch_refract_end();
}

void fxbatch_flush() {
  d3d_device *d = g_gfx_device;
  screen_res &res = cur();
  if (!d || !res.vb) return;
  if (!res.atlas) res.atlas = mdl_get_texture(mdl_lookup_model("CMN", "44_EFFE"), gfx_get_current_screen());
  gfx_push_states();
  matrix44 id;
  xf_identity(&id);
  for (uint32_t w = 0; w < 4; w++) d->set_transform(d3d_ts_world + w, xf_to_device(id));
  d->set_texture(0, res.atlas);
  for (uint32_t st = 0; st < 2; st++) {
    d->set_texture_stage_state(st, d3d_tss_colorop, d3d_top_modulate);
    d->set_texture_stage_state(st, d3d_tss_alphaop, d3d_top_modulate);
  }
  d->set_render_state(d3d_rs_lighting, 0);
  d->set_render_state(d3d_rs_zwriteenable, 0);
  d->set_render_state(d3d_rs_zenable, 1);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_texture_stage_state(0, d3d_tss_mipmaplodbias, 0);

  auto upload = [&](const fx_vertex *v, int n) {
    void *p = nullptr;
    if (res.vb->lock(0, static_cast<uint32_t>(n) * sizeof(fx_vertex), &p, d3d_lock_discard) != d3d_ok || !p)
      return false;
    std::memcpy(p, v, static_cast<size_t>(n) * sizeof(fx_vertex));
    res.vb->unlock();
    return true;
  };

  if (g_refract_count > 0) {
    // The quads read the target that receives the scene this frame; a flush into that same target
    // cannot sample it, so the batch is left out there.
    d3d_surface *scene = gfx_get_target_surface(post_get_scene_target() == 1 ? 0 : 1);
    d3d_surface *rt = nullptr;
    d->get_render_target(&rt);
    const bool into_scene = rt && rt == scene;
    if (rt) rt->release();
    if (!into_scene && upload(g_refract, g_refract_count)) {
      d->set_texture(1, gfx_get_target_texture(post_get_scene_target() == 1 ? 0 : 1));
      d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
      d->set_vertex_shader(fx_fvf);
      shader_set_ps_if_created(shader_ps_refra);
      d->set_stream_source(0, res.vb, sizeof(fx_vertex));
      if (g_refract_batch.prims > 0)
        d->draw_primitive(static_cast<uint32_t>(g_refract_batch.type), static_cast<uint32_t>(g_refract_batch.first),
                          static_cast<uint32_t>(g_refract_batch.prims));
      shader_clear_ps();
      d->set_texture(1, nullptr);
    }
  }

  if (g_count > 0 && upload(g_vertices, g_count)) {
    gfx_set_fog_enable(0);
    d->set_vertex_shader(fx_fvf);
    d->set_stream_source(0, res.vb, sizeof(fx_vertex));
    for (int i = 1; i <= g_batch; i++) {
      const fx_batch &b = g_batches[i];
      if (b.prims <= 0) continue;
      d->set_render_state(d3d_rs_destblend, static_cast<uint32_t>(b.blend));
      d->draw_primitive(static_cast<uint32_t>(b.type), static_cast<uint32_t>(b.first), static_cast<uint32_t>(b.prims));
    }
    gfx_set_fog_enable(1);
  }
  gfx_pop_states();
}

int fxbatch_vertex_count() { return g_count; }
int fxbatch_batch_count() { return g_batch; }
const fx_batch *fxbatch_get_batch(int index) {
  return index >= 0 && index < fx_max_batches ? &g_batches[index] : nullptr;
}
const fx_vertex *fxbatch_vertices() { return g_vertices; }
int fxbatch_refract_count() { return g_refract_count; }
const fx_batch *fxbatch_refract_batch() { return &g_refract_batch; }
const fx_vertex *fxbatch_refract_vertices() { return g_refract; }
