// Matrix helpers, the world transform and the billboard rotation.
#include "gfx/xform.h"

#include "gfx/camera.h"
#include "gfx/display.h"

#include <cmath>
#include <cassert>
#include <cstring>

void xf_identity(matrix44 *m) {
  std::memset(m, 0, sizeof *m);
  for (int i = 0; i < 4; i++) m->m[i][i] = 1;
}

void xf_multiply(matrix44 *out, const matrix44 *a, const matrix44 *b) {
  matrix44 r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a->m[i][k] * b->m[k][j];
      r.m[i][j] = s;
    }
  *out = r;
}

bool xf_inverse(matrix44 *out, const matrix44 *in) {
  double a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 8; j++) a[i][j] = j < 4 ? in->m[i][j] : (j - 4 == i ? 1.0 : 0.0);
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-12) return false;
    if (p != c)
      for (int j = 0; j < 8; j++) std::swap(a[p][j], a[c][j]);
    const double d = a[c][c];
    for (int j = 0; j < 8; j++) a[c][j] /= d;
    for (int r = 0; r < 4; r++)
      if (r != c) {
        const double f = a[r][c];
        for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
      }
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out->m[i][j] = static_cast<float>(a[i][j + 4]);
  return true;
}

namespace {
vec3 sub(const vec3 &a, const vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 cross(const vec3 &a, const vec3 &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 norm(const vec3 &v) {
  float l = std::sqrt(dot(v, v));
  return l > 0 ? vec3{v.x / l, v.y / l, v.z / l} : v;
}
matrix44 g_world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
matrix44 g_world_stack[gfx_matrix_stack_size];
int g_world_depth, g_world_dropped;

void dropped() {
  g_world_dropped++;
  assert(!"world-matrix stack depth exceeded");
}
}  // namespace

void xf_look_at_rh(matrix44 *out, const vec3 &eye, const vec3 &at, const vec3 &up) {
  const vec3 z = norm(sub(eye, at));
  const vec3 x = norm(cross(up, z));
  const vec3 y = cross(z, x);
  *out = {{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0}, {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
}

void xf_perspective_off_center_rh(matrix44 *out, float l, float r, float b, float t, float zn, float zf) {
  std::memset(out, 0, sizeof *out);
  out->m[0][0] = 2 * zn / (r - l);
  out->m[1][1] = 2 * zn / (t - b);
  out->m[2][0] = (l + r) / (r - l);
  out->m[2][1] = (t + b) / (t - b);
  out->m[2][2] = zf / (zn - zf);
  out->m[2][3] = -1;
  out->m[3][2] = zn * zf / (zn - zf);
}

void xf_rotation_ypr(matrix44 *out, float yaw, float pitch, float roll) {
  // Roll about z, then pitch about x, then yaw about y (row vectors: Rz*Rx*Ry).
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const float cr = std::cos(roll), sr = std::sin(roll);
  matrix44 rz = {{{cr, sr, 0, 0}, {-sr, cr, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  matrix44 rx = {{{1, 0, 0, 0}, {0, cp, sp, 0}, {0, -sp, cp, 0}, {0, 0, 0, 1}}};
  matrix44 ry = {{{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}}};
  matrix44 t;
  xf_multiply(&t, &rz, &rx);
  xf_multiply(out, &t, &ry);
}

void xf_translation(matrix44 *out, float x, float y, float z) {
  xf_identity(out);
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
}

vec3 xf_transform_coord(const matrix44 &m, const vec3 &p, float *w_out) {
  float v[4];
  for (int j = 0; j < 4; j++) v[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
  if (w_out) *w_out = v[3];
  const float w = v[3] != 0 ? v[3] : 1;
  return {v[0] / w, v[1] / w, v[2] / w};
}

d3d_matrix xf_to_device(const matrix44 &m) {
  d3d_matrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}
matrix44 xf_from_device(const d3d_matrix &d) {
  matrix44 m;
  std::memcpy(m.m, d.m, sizeof m.m);
  return m;
}

void gfx_set_world_transform(const vec3 *position, const vec3 *rotation) {
  const vec3 p = position ? *position : vec3{0, 0, 0};
  const vec3 r = rotation ? *rotation : vec3{0, 0, 0};
  const float k = (1.0f / 180.0f);
  const float pi = 3.1415927f;
  matrix44 rot, tr;
  xf_rotation_ypr(&rot, r.y * k * pi, r.x * k * pi, r.z * k * pi);
  xf_translation(&tr, p.x, p.y, p.z);
  xf_multiply(&g_world, &rot, &tr);
  if (g_gfx_device) g_gfx_device->set_transform(d3d_ts_world, xf_to_device(g_world));
}

const matrix44 *gfx_get_world_transform() { return &g_world; }

void gfx_push_matrix() {
  if (g_world_depth >= gfx_matrix_stack_size) return dropped();
  g_world_stack[g_world_depth++] = g_world;
}

void gfx_pop_matrix() {
  if (g_world_depth <= 0) return dropped();
  g_world = g_world_stack[--g_world_depth];
}

int gfx_matrix_stack_depth() { return g_world_depth; }
int gfx_matrix_stack_overflows() { return g_world_dropped; }

void gfx_get_billboard_matrix(matrix44 *m) {
  if (!m) return;
  matrix44 inv;
  gfx_get_inverse_view(&inv);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m->m[i][j] = inv.m[i][j];
}
