// Collision data written from corners.
#include "tools/datakit/hit_kit.h"

#include "tools/datakit/bytes.h"

#include <cmath>

namespace {
// Turns triangle corners into the byte layout of a hit file. The box and floor builders supply
// corners in an order that sets which way each face looks; kit_hit_triangle derives the stored
// plane, sphere and edge values from that order, and kit_hit_data packs whole meshes behind a
// table of entries. The functions share no state, and their output depends on their arguments
// alone.
struct v3 {
  float x, y, z;
};
v3 sub(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
v3 corner(const kit_tri &t, int i) { return {t[3 * i], t[3 * i + 1], t[3 * i + 2]}; }
}  // namespace

std::vector<kit_tri> kit_box_tris(float hx, float hy, float hz, float cx, float cy, float cz) {
  // Corner k: bit 0 x, bit 1 y, bit 2 z (set = +half).
  auto c = [&](int k, float *o) {
    o[0] = cx + (k & 1 ? hx : -hx);
    o[1] = cy + (k & 2 ? hy : -hy);
    o[2] = cz + (k & 4 ? hz : -hz);
  };
  // Faces as corner quads, counter-clockwise seen from outside.
  static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::vector<kit_tri> out;
  for (const auto &f : faces)
    for (int half = 0; half < 2; half++) {
      kit_tri t;
      // Splits quad f into triangles (f0, f1, f2) and (f0, f2, f3). Both keep the quad's turning
      // direction, so both normals point outwards while the half extents are positive.
      const int idx[3] = {f[0], f[half ? 2 : 1], f[half ? 3 : 2]};
      for (int i = 0; i < 3; i++) c(idx[i], &t[3 * static_cast<size_t>(i)]);
      out.push_back(t);
    }
  return out;
}

std::vector<kit_tri> kit_floor_tris(float x0, float z0, float x1, float z1, float y) {
  // The normals point up only while x0 < x1 and z0 < z1; swapping the ends of one axis turns the
  // floor over.
  return {kit_tri{x0, y, z0, x0, y, z1, x1, y, z1}, kit_tri{x0, y, z0, x1, y, z1, x1, y, z0}};
}

std::vector<uint8_t> kit_hit_triangle(const kit_tri &t) {
  const v3 a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
  const v3 e1 = sub(b, a), e2 = sub(c, a);
  v3 n = cross(e1, e2);
  const float nl = std::sqrt(dot(n, n));
  // A triangle without area has a zero cross product; its normal stays zero instead of being
  // divided by zero.
  if (nl > 0) n = {n.x / nl, n.y / nl, n.z / nl};
  const v3 mid = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
  float r = 0;
  // The sphere sits on the centroid and reaches the farthest corner, so it encloses the triangle
  // but need not be the smallest such sphere.
  for (v3 p : {a, b, c}) r = std::fmax(r, std::sqrt(dot(sub(p, mid), sub(p, mid))));
  const float e11 = dot(e1, e1), e22 = dot(e2, e2), e12 = dot(e1, e2);
  std::vector<uint8_t> out;
  for (float f : t) kit_putf(out, f);
  kit_putf(out, mid.x), kit_putf(out, mid.y), kit_putf(out, mid.z), kit_putf(out, r);
  kit_putf(out, n.x), kit_putf(out, n.y), kit_putf(out, n.z), kit_putf(out, -dot(n, a));
  kit_putf(out, e11), kit_putf(out, e22), kit_putf(out, e12);
  // A vertical triangle has n.y = 0 and stores 0 in place of the reciprocal.
  kit_putf(out, n.y != 0 ? 1.0f / n.y : 0.0f);
  // This is the squared length of the unscaled normal: perpendicular edges of 2 and 3 give 4 * 9 -
  // 0 = 36. It is 0 for a triangle without area.
  kit_putf(out, e11 * e22 - e12 * e12);
  return out;
}

std::vector<uint8_t> kit_hit_data(const std::vector<kit_hit_mesh> &meshes) {
  std::vector<uint8_t> b;
  const uint32_t n = static_cast<uint32_t>(meshes.size());
  kit_put32(b, 0), kit_put32(b, n), kit_put32(b, 0), kit_put32(b, 16);
  // Space for the whole table is reserved first, so entry i stays at 16 + 24 * i while mesh data
  // grows behind it.
  b.resize(16 + 24 * static_cast<size_t>(n));
  for (uint32_t i = 0; i < n; i++) {
    const kit_hit_mesh &m = meshes[i];
    const size_t e = 16 + 24 * static_cast<size_t>(i);
    kit_set32(b, e, m.handle);
    // The offset is the current end of the buffer, so it must be taken before this mesh's header
    // and triangles are appended.
    kit_set32(b, e + 4, static_cast<uint32_t>(b.size()));
    kit_set32(b, e + 8, static_cast<uint32_t>(m.tris.size()));
    const uint8_t bytes[7] = {m.surface_kind, m.byte14, m.hit_class, m.volume_mode, m.ground_attribute, m.byte18, m.byte19};
    // The seven bytes fill offsets 13 to 19 of the entry; byte 12 and bytes 20 to 23 keep the
    // zeros from the resize.
    for (int k = 0; k < 7; k++) b[e + 13 + static_cast<size_t>(k)] = bytes[k];
    float radius = m.radius;
    if (radius <= 0)
      for (const kit_tri &t : m.tris)
        for (int k = 0; k < 3; k++) {
          const v3 d = sub(corner(t, k), {m.centre[0], m.centre[1], m.centre[2]});
          // Distances are measured from the mesh's centre, not from the origin, so an off-centre
          // sphere still covers every corner. A mesh without triangles keeps the radius it was
          // given.
          radius = std::fmax(radius, std::sqrt(dot(d, d)));
        }
    kit_putf(b, m.centre[0]), kit_putf(b, m.centre[1]), kit_putf(b, m.centre[2]);
    kit_putf(b, 0), kit_putf(b, 0), kit_putf(b, 0), kit_putf(b, radius);
    for (const kit_tri &t : m.tris) {
      const std::vector<uint8_t> tb = kit_hit_triangle(t);
      b.insert(b.end(), tb.begin(), tb.end());
    }
  }
  return b;
}
