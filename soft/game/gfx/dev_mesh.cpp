// Screen quads, axis, grid and the arrow meshes, one set per screen.
#include "gfx/dev_mesh.h"

#include "gfx/display.h"
#include "gfx/render_state.h"
#include "platform/d3dx/mesh.h"

#include <cstring>
#include <vector>

namespace {

struct lit_vertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};
constexpr uint32_t k_fvf_lit = d3d_fvf_xyz | d3d_fvf_normal | d3d_fvf_diffuse | 0x100;
static_assert(sizeof(lit_vertex) == 36 && sizeof(gfx_tl_vertex) == 28);

struct screen_meshes {
  d3d_vertex_buffer *axis = nullptr, *grid = nullptr, *quad[2] = {nullptr, nullptr};
  uint32_t grid_vertices = 0;
  d3dx_mesh *cone = nullptr, *shaft = nullptr;
};
screen_meshes g_meshes[gfx_max_screens];

screen_meshes &cur() { return g_meshes[gfx_get_current_screen() & 1]; }

template <class V> d3d_vertex_buffer *make_vb(const std::vector<V> &v, uint32_t usage, uint32_t fvf) {
  if (!g_gfx_device) return nullptr;
  d3d_vertex_buffer *vb = nullptr;
  const uint32_t bytes = static_cast<uint32_t>(v.size() * sizeof(V));
  if (g_gfx_device->create_vertex_buffer(bytes, usage, fvf, d3d_pool_managed, &vb) != d3d_ok) return nullptr;
  void *p = nullptr;
  if (vb->lock(0, bytes, &p, 0) != d3d_ok) {
    vb->release();
    return nullptr;
  }
  std::memcpy(p, v.data(), bytes);
  vb->unlock();
  return vb;
}

void release(d3d_vertex_buffer *&vb) {
  if (vb) vb->release();
  vb = nullptr;
}

lit_vertex line_vertex(float x, float y, float z, uint32_t c) { return {x, y, z, 0, 1, 0, c, 0, 0}; }

void draw_lines(d3d_vertex_buffer *vb, uint32_t lines) {
  d3d_device *d = g_gfx_device;
  if (!d || !vb) return;
  gfx_push_states();
  d->set_render_state(d3d_rs_zwriteenable, 1);
  d->set_render_state(d3d_rs_lighting, 0);
  d->set_vertex_shader(k_fvf_lit);
  d->set_stream_source(0, vb, sizeof(lit_vertex));
  d->set_texture(0, nullptr);
  d->draw_primitive(d3d_pt_linelist, 0, lines);
  d->set_render_state(d3d_rs_lighting, 1);
  gfx_pop_states();
}

void release(d3dx_mesh *&m) {
  if (m) d3dx_mesh_release(m);
  m = nullptr;
}

}  // namespace

int dev_create_axis_buffer() {
  screen_meshes &m = cur();
  if (m.axis) return 1;
  const uint32_t w = 0xFFFFFFFF;
  std::vector<lit_vertex> v = {line_vertex(-0.2f, 0, 0, w), line_vertex(0.2f, 0, 0, w),
                               line_vertex(0, 0, -0.2f, w), line_vertex(0, 0, 0.2f, w),
                               line_vertex(0, -0.2f, 0, w), line_vertex(0, 0.2f, 0, w)};
  m.axis = make_vb(v, 0, k_fvf_lit);
  return m.axis ? 1 : 0;
}

void dev_draw_axis() { draw_lines(cur().axis, 3); }

int dev_create_grid_buffer() {
  screen_meshes &m = cur();
  if (m.grid) return 1;
  const uint32_t c = 0xFF404040;
  std::vector<lit_vertex> v;
  for (int i = -25; i <= 25; i++) {
    v.push_back(line_vertex(static_cast<float>(i), 0, -25, c));
    v.push_back(line_vertex(static_cast<float>(i), 0, 25, c));
  }
  for (int i = -25; i <= 25; i++) {
    v.push_back(line_vertex(-25, 0, static_cast<float>(i), c));
    v.push_back(line_vertex(25, 0, static_cast<float>(i), c));
  }
  v.push_back(line_vertex(0, -45, 0, c));
  v.push_back(line_vertex(0, 45, 0, c));
  m.grid = make_vb(v, 0, k_fvf_lit);
  // Without the buffer the grid simply is not drawn.
  m.grid_vertices = m.grid ? static_cast<uint32_t>(v.size()) : 0;
  return m.grid ? 1 : 0;
}

void dev_draw_grid() { draw_lines(cur().grid, 103); }
int dev_grid_vertex_count() { return static_cast<int>(cur().grid_vertices); }

int dev_create_quad_buffers() {
  screen_meshes &m = cur();
  const float uv[2][2] = {{0.6253054f, 0.9384164f}, {1.0f, 1.0f}};
  for (int q = 0; q < 2; q++) {
    release(m.quad[q]);
    const float u = uv[q][0], vv = uv[q][1];
    std::vector<gfx_tl_vertex> v = {{-1, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                    {-1, -1, 0.5f, 1, 0xFFFFFFFF, 0, vv},
                                    {1, -1, 0.5f, 1, 0xFFFFFFFF, u, vv},
                                    {1, 1, 0.5f, 1, 0xFFFFFFFF, u, 0}};
    m.quad[q] = make_vb(v, d3d_usage_writeonly, gfx_fvf_tl);
    if (!m.quad[q]) return 0;
  }
  return 1;
}

void dev_draw_screen_quad(int q) {
  d3d_device *d = g_gfx_device;
  d3d_vertex_buffer *vb = (q == 0 || q == 1) ? cur().quad[q] : nullptr;
  if (!d || !vb) return;
  d->set_stream_source(0, vb, sizeof(gfx_tl_vertex));
  d->draw_primitive(d3d_pt_trianglefan, 0, 2);
}

int dev_create_arrow_meshes() {
  screen_meshes &m = cur();
  release(m.cone);
  release(m.shaft);
  if (!g_gfx_device || d3dx_create_cylinder(g_gfx_device, 0.6f, 0.0f, 1.6f, 10, 1, &m.cone) != d3d_ok) {
    m.cone = nullptr;
    return 0;
  }
  if (d3dx_create_cylinder(g_gfx_device, 0.3f, 0.3f, 2.0f, 10, 1, &m.shaft) != d3d_ok) {
    m.shaft = nullptr;
    return 0;
  }
  return 1;
}

void dev_draw_arrow_cone() {
  if (cur().cone && g_gfx_device) d3dx_mesh_draw_subset(cur().cone, g_gfx_device, 0);
}
void dev_draw_arrow_shaft() {
  if (cur().shaft && g_gfx_device) d3dx_mesh_draw_subset(cur().shaft, g_gfx_device, 0);
}

void dev_release_axis_buffer() { release(cur().axis); }
void dev_release_grid_buffer() {
  release(cur().grid);
  cur().grid_vertices = 0;
}
void dev_release_quad_buffers() {
  release(cur().quad[0]);
  release(cur().quad[1]);
}
void dev_release_arrow_meshes() {
  release(cur().cone);
  release(cur().shaft);
}
