// Cylinder mesh generation.
#include "platform/d3dx/mesh.h"

#include <cmath>
#include <cstring>
#include <vector>

int32_t d3dx_create_cylinder(d3d_device *dev, float r1, float r2, float length, uint32_t slices, uint32_t stacks,
                             d3dx_mesh **out) {
  if (!dev || !out || r1 < 0 || r2 < 0 || length < 0 || slices < 2 || stacks < 1 || slices > 1000 || stacks > 1000)
    return d3d_err_invalid_call;
  std::vector<float> v;  // x y z nx ny nz
  std::vector<uint16_t> idx;
  auto vert = [&](float x, float y, float z, float nx, float ny, float nz) {
    v.insert(v.end(), {x, y, z, nx, ny, nz});
    return (uint16_t)(v.size() / 6 - 1);
  };
  const float pi2 = 6.28318530718f;
  float z0 = -length / 2, dz = length / (float)stacks;
  // Side normal tilts with the change of radius.
  float slope = length > 0 ? (r1 - r2) / length : 0;
  float nl = std::sqrt(1 + slope * slope);
  // Bottom cap.
  uint16_t c0 = vert(0, 0, z0, 0, 0, -1);
  for (uint32_t i = 0; i < slices; i++) {
    float a = pi2 * (float)i / (float)slices;
    vert(r1 * std::sin(a), r1 * std::cos(a), z0, 0, 0, -1);
  }
  for (uint32_t i = 0; i < slices; i++) idx.insert(idx.end(), {c0, (uint16_t)(c0 + 1 + (i + 1) % slices), (uint16_t)(c0 + 1 + i)});
  // Sides.
  uint16_t side = (uint16_t)(v.size() / 6);
  for (uint32_t s = 0; s <= stacks; s++) {
    float t = (float)s / (float)stacks, r = r1 + (r2 - r1) * t, z = z0 + dz * (float)s;
    for (uint32_t i = 0; i < slices; i++) {
      float a = pi2 * (float)i / (float)slices, sa = std::sin(a), ca = std::cos(a);
      vert(r * sa, r * ca, z, sa / nl, ca / nl, slope / nl);
    }
  }
  for (uint32_t s = 0; s < stacks; s++)
    for (uint32_t i = 0; i < slices; i++) {
      uint16_t a = (uint16_t)(side + s * slices + i), b = (uint16_t)(side + s * slices + (i + 1) % slices);
      uint16_t c = (uint16_t)(a + slices), d = (uint16_t)(b + slices);
      idx.insert(idx.end(), {a, b, c, b, d, c});
    }
  // Top cap.
  uint16_t c1 = vert(0, 0, -z0, 0, 0, 1);
  for (uint32_t i = 0; i < slices; i++) {
    float a = pi2 * (float)i / (float)slices;
    vert(r2 * std::sin(a), r2 * std::cos(a), -z0, 0, 0, 1);
  }
  for (uint32_t i = 0; i < slices; i++) idx.insert(idx.end(), {c1, (uint16_t)(c1 + 1 + i), (uint16_t)(c1 + 1 + (i + 1) % slices)});
  if (v.size() / 6 > 65535) return d3d_err_invalid_call;
  auto *m = new d3dx_mesh;
  m->vertices = (uint32_t)(v.size() / 6);
  m->faces = (uint32_t)(idx.size() / 3);
  int32_t r = dev->create_vertex_buffer((uint32_t)(v.size() * 4), d3d_usage_writeonly, m->fvf, d3d_pool_managed, &m->vb);
  if (r == d3d_ok) r = dev->create_index_buffer((uint32_t)(idx.size() * 2), d3d_usage_writeonly, d3d_fmt_index16, d3d_pool_managed, &m->ib);
  if (r != d3d_ok) {
    d3dx_mesh_release(m);
    return r;
  }
  void *p;
  m->vb->lock(0, 0, &p, 0);
  std::memcpy(p, v.data(), v.size() * 4);
  m->vb->unlock();
  m->ib->lock(0, 0, &p, 0);
  std::memcpy(p, idx.data(), idx.size() * 2);
  m->ib->unlock();
  *out = m;
  return d3d_ok;
}

int32_t d3dx_mesh_draw_subset(d3dx_mesh *m, d3d_device *dev, uint32_t subset) {
  if (!m || !dev || subset != 0) return d3d_err_invalid_call;
  dev->set_vertex_shader(m->fvf);
  dev->set_stream_source(0, m->vb, 24);
  dev->set_indices(m->ib, 0);
  return dev->draw_indexed_primitive(d3d_pt_trianglelist, 0, m->vertices, 0, m->faces);
}

void d3dx_mesh_release(d3dx_mesh *m) {
  if (!m) return;
  if (m->vb) m->vb->release();
  if (m->ib) m->ib->release();
  delete m;
}
