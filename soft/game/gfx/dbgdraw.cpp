// Debug primitive batches: 6000 vertices gathered, drawn through an 18000-vertex buffer per screen.
#include "gfx/dbgdraw.h"

#include "gfx/display.h"
#include "gfx/render_state.h"

#include <cmath>
#include <cstring>

namespace {

struct dbg_vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(dbg_vertex) == 24);
constexpr uint32_t k_fvf_dbg = d3d_fvf_xyz | d3d_fvf_diffuse | 0x100;
constexpr int k_batch = 6000;
constexpr int k_buffer = 18000;

struct batch_state {
  uint16_t type;
  bool open;
  uint16_t count;
  dbg_vertex current;
  dbg_vertex v[k_batch];
};
batch_state g_batch;
d3d_vertex_buffer *g_vb[gfx_max_screens];

uint32_t prim_count(int type, int v) {
  switch (type) {
    case d3d_pt_pointlist: return static_cast<uint32_t>(v);
    case d3d_pt_linelist: return static_cast<uint32_t>(v / 2);
    case d3d_pt_linestrip: return v > 1 ? static_cast<uint32_t>(v - 1) : 0;
    case d3d_pt_trianglelist: return static_cast<uint32_t>(v / 3);
    case d3d_pt_trianglestrip:
    case d3d_pt_trianglefan: return v > 2 ? static_cast<uint32_t>(v - 2) : 0;
    default: return 0;
  }
}

}  // namespace

int dbgdraw_init_screen() {
  d3d_vertex_buffer *&vb = g_vb[gfx_get_current_screen() & 1];
  if (vb) vb->release();
  vb = nullptr;
  if (!g_gfx_device) return 0;
  if (g_gfx_device->create_vertex_buffer(k_buffer * sizeof(dbg_vertex), d3d_usage_dynamic | d3d_usage_writeonly,
                                         k_fvf_dbg, d3d_pool_default, &vb) != d3d_ok) {
    vb = nullptr;
    return 0;
  }
  return 1;
}

void dbgdraw_release_screen() {
  d3d_vertex_buffer *&vb = g_vb[gfx_get_current_screen() & 1];
  if (vb) vb->release();
  vb = nullptr;
}

void dbgdraw_reset() { std::memset(&g_batch, 0, sizeof g_batch); }

void dbgdraw_begin(int type) {
  g_batch.type = static_cast<uint16_t>(type);
  g_batch.count = 0;
  g_batch.open = true;
}

void dbgdraw_color(int r, int g, int b, int a) {
  g_batch.current.color = (static_cast<uint32_t>(a & 255) << 24) | (static_cast<uint32_t>(r & 255) << 16) |
                          (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(b & 255);
}

void dbgdraw_color_f(float r, float g, float b, float a) {
  dbgdraw_color(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255),
                static_cast<int>(a * 255));
}

uint32_t dbgdraw_current_color() { return g_batch.current.color; }

void dbgdraw_vertex(float x, float y, float z) {
  g_batch.current.x = x;
  g_batch.current.y = y;
  g_batch.current.z = z;
  g_batch.v[g_batch.count++] = g_batch.current;
  if (g_batch.count >= k_batch) dbgdraw_flush();
}

void dbgdraw_vertex_v(const vec3 *v) {
  if (v) dbgdraw_vertex(v->x, v->y, v->z);
}

void dbgdraw_end() {
  dbgdraw_flush();
  g_batch.open = false;
}

void dbgdraw_flush() {
  const uint32_t n = prim_count(g_batch.type, g_batch.count);
  d3d_vertex_buffer *vb = g_vb[gfx_get_current_screen() & 1];
  d3d_device *d = g_gfx_device;
  if (n > 0 && d && vb) {
    gfx_push_states();
    d->set_texture(0, nullptr);
    d->set_render_state(d3d_rs_lighting, 0);
    d->set_render_state(d3d_rs_alphablendenable, 1);
    d->set_render_state(d3d_rs_alphatestenable, 0);
    void *p = nullptr;
    const uint32_t bytes = g_batch.count * static_cast<uint32_t>(sizeof(dbg_vertex));
    if (vb->lock(0, bytes, &p, d3d_lock_discard) == d3d_ok) {
      std::memcpy(p, g_batch.v, bytes);
      vb->unlock();
      d->set_vertex_shader(k_fvf_dbg);
      d->set_stream_source(0, vb, sizeof(dbg_vertex));
      d->draw_primitive(g_batch.type, 0, n);
    }
    gfx_pop_states();
  }
  g_batch.count = 0;
}

void dbgdraw_wire_box(float hx, float hy, float hz, int r, int g, int b, int a) {
  dbgdraw_begin(d3d_pt_linelist);
  dbgdraw_color(r, g, b, a);
  for (float y : {-hy, hy})
    for (float z : {-hz, hz}) {
      dbgdraw_vertex(-hx, y, z);
      dbgdraw_vertex(hx, y, z);
    }
  for (float x : {-hx, hx})
    for (float y : {-hy, hy}) {
      dbgdraw_vertex(x, y, -hz);
      dbgdraw_vertex(x, y, hz);
    }
  for (float x : {-hx, hx})
    for (float z : {-hz, hz}) {
      dbgdraw_vertex(x, -hy, z);
      dbgdraw_vertex(x, hy, z);
    }
  dbgdraw_end();
}

void dbgdraw_solid_box(float hx, float hy, float hz, int r, int g, int b, int a) {
  const float c[8][3] = {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz},
                         {-hx, -hy, hz},  {hx, -hy, hz},  {hx, hy, hz},  {-hx, hy, hz}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  dbgdraw_begin(d3d_pt_trianglelist);
  dbgdraw_color(r, g, b, a);
  for (const auto &f : faces)
    for (int k : {0, 1, 2, 0, 2, 3}) dbgdraw_vertex(c[f[k]][0], c[f[k]][1], c[f[k]][2]);
  dbgdraw_end();
}

void dbgdraw_wire_ellipsoid(int s, int n, float rx, float ry, float rz, int r, int g, int b, int a) {
  if (s <= 0 || n <= 0) return;
  const float tau = 6.2831855f;
  dbgdraw_begin(d3d_pt_linelist);
  dbgdraw_color(r, g, b, a);
  for (int h = 0; h <= n; h++)
    for (int i = 0; i <= s; i++) {
      const float p0 = tau * h / n, p1 = tau * (h + 1) / n, t0 = tau * i / s, t1 = tau * (i + 1) / s;
      dbgdraw_vertex(rx * std::sin(t0) * std::sin(p0), ry * std::cos(t0), rz * std::sin(t0) * std::cos(p0));
      dbgdraw_vertex(rx * std::sin(t1) * std::sin(p1), ry * std::cos(t1), rz * std::sin(t1) * std::cos(p1));
    }
  dbgdraw_end();
}

void dbgdraw_solid_ellipsoid(int s, int n, float rx, float ry, float rz, int r, int g, int b, int a) {
  if (s <= 0 || n <= 0) return;
  const float tau = 6.2831855f;
  for (int h = 0; h < n; h++) {
    dbgdraw_begin(d3d_pt_trianglestrip);
    dbgdraw_color(r, g, b, a);
    const float p0 = tau * h / n, p1 = tau * (h + 1) / n;
    for (int i = 0; i < s; i++) {
      const float t = tau * i / s;
      dbgdraw_vertex(rx * std::sin(t) * std::sin(p0), ry * std::cos(t), rz * std::sin(t) * std::cos(p0));
      dbgdraw_vertex(rx * std::sin(t) * std::sin(p1), ry * std::cos(t), rz * std::sin(t) * std::cos(p1));
    }
    dbgdraw_end();
  }
}
