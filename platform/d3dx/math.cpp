// Matrix and vector helpers.
#include "platform/d3dx/math.h"

#include <cmath>

d3d_matrix *d3dx_matrix_identity(d3d_matrix *o) {
  *o = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_multiply(d3d_matrix *o, const d3d_matrix *a, const d3d_matrix *b) {
  d3d_matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  *o = r;
  return o;
}

d3d_matrix *d3dx_matrix_transpose(d3d_matrix *o, const d3d_matrix *m) {
  d3d_matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
  *o = r;
  return o;
}

d3d_matrix *d3dx_matrix_inverse(d3d_matrix *o, float *det, const d3d_matrix *mat) {
  const float *m = &mat->m[0][0];
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float d = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det) *det = d;
  if (d == 0.0f || !std::isfinite(d)) return nullptr;
  float s = 1.0f / d;
  for (int i = 0; i < 16; i++) (&o->m[0][0])[i] = inv[i] * s;
  return o;
}

d3d_matrix *d3dx_matrix_translation(d3d_matrix *o, float x, float y, float z) {
  d3dx_matrix_identity(o);
  o->m[3][0] = x;
  o->m[3][1] = y;
  o->m[3][2] = z;
  return o;
}

d3d_matrix *d3dx_matrix_scaling(d3d_matrix *o, float x, float y, float z) {
  d3dx_matrix_identity(o);
  o->m[0][0] = x;
  o->m[1][1] = y;
  o->m[2][2] = z;
  return o;
}

d3d_matrix *d3dx_matrix_rotation_x(d3d_matrix *o, float a) {
  float c = std::cos(a), s = std::sin(a);
  *o = {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_rotation_y(d3d_matrix *o, float a) {
  float c = std::cos(a), s = std::sin(a);
  *o = {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_rotation_z(d3d_matrix *o, float a) {
  float c = std::cos(a), s = std::sin(a);
  *o = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_rotation_yaw_pitch_roll(d3d_matrix *o, float yaw, float pitch, float roll) {
  d3d_matrix z, x, y, t;
  d3dx_matrix_rotation_z(&z, roll);
  d3dx_matrix_rotation_x(&x, pitch);
  d3dx_matrix_rotation_y(&y, yaw);
  d3dx_matrix_multiply(&t, &z, &x);
  return d3dx_matrix_multiply(o, &t, &y);
}

static d3d_matrix *look_at(d3d_matrix *o, const d3d_vector *eye, const d3d_vector &zaxis, const d3d_vector *up) {
  d3d_vector x, y;
  d3dx_vec3_cross(&x, up, &zaxis);
  d3dx_vec3_normalize(&x, &x);
  d3dx_vec3_cross(&y, &zaxis, &x);
  *o = {{{x.x, y.x, zaxis.x, 0},
         {x.y, y.y, zaxis.y, 0},
         {x.z, y.z, zaxis.z, 0},
         {-d3dx_vec3_dot(&x, eye), -d3dx_vec3_dot(&y, eye), -d3dx_vec3_dot(&zaxis, eye), 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_look_at_rh(d3d_matrix *o, const d3d_vector *eye, const d3d_vector *at, const d3d_vector *up) {
  d3d_vector z = {eye->x - at->x, eye->y - at->y, eye->z - at->z};
  d3dx_vec3_normalize(&z, &z);
  return look_at(o, eye, z, up);
}

d3d_matrix *d3dx_matrix_look_at_lh(d3d_matrix *o, const d3d_vector *eye, const d3d_vector *at, const d3d_vector *up) {
  d3d_vector z = {at->x - eye->x, at->y - eye->y, at->z - eye->z};
  d3dx_vec3_normalize(&z, &z);
  return look_at(o, eye, z, up);
}

d3d_matrix *d3dx_matrix_perspective_fov_rh(d3d_matrix *o, float fovy, float aspect, float zn, float zf) {
  float ys = 1.0f / std::tan(fovy / 2), xs = ys / aspect;
  *o = {{{xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, zf / (zn - zf), -1}, {0, 0, zn * zf / (zn - zf), 0}}};
  return o;
}

d3d_matrix *d3dx_matrix_perspective_off_center_rh(d3d_matrix *o, float l, float r, float b, float t, float zn, float zf) {
  *o = {{{2 * zn / (r - l), 0, 0, 0},
         {0, 2 * zn / (t - b), 0, 0},
         {(l + r) / (r - l), (t + b) / (t - b), zf / (zn - zf), -1},
         {0, 0, zn * zf / (zn - zf), 0}}};
  return o;
}

d3d_matrix *d3dx_matrix_perspective_off_center_lh(d3d_matrix *o, float l, float r, float b, float t, float zn, float zf) {
  *o = {{{2 * zn / (r - l), 0, 0, 0},
         {0, 2 * zn / (t - b), 0, 0},
         {(l + r) / (l - r), (t + b) / (b - t), zf / (zf - zn), 1},
         {0, 0, zn * zf / (zn - zf), 0}}};
  return o;
}

d3d_matrix *d3dx_matrix_ortho_off_center_rh(d3d_matrix *o, float l, float r, float b, float t, float zn, float zf) {
  *o = {{{2 / (r - l), 0, 0, 0},
         {0, 2 / (t - b), 0, 0},
         {0, 0, 1 / (zn - zf), 0},
         {(l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_ortho_off_center_lh(d3d_matrix *o, float l, float r, float b, float t, float zn, float zf) {
  *o = {{{2 / (r - l), 0, 0, 0},
         {0, 2 / (t - b), 0, 0},
         {0, 0, 1 / (zf - zn), 0},
         {(l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1}}};
  return o;
}

d3d_matrix *d3dx_matrix_reflect(d3d_matrix *o, const d3dx_plane *p) {
  float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  float a = p->a, b = p->b, c = p->c, d = p->d;
  if (len > 0) {
    a /= len;
    b /= len;
    c /= len;
    d /= len;
  }
  *o = {{{1 - 2 * a * a, -2 * a * b, -2 * a * c, 0},
         {-2 * a * b, 1 - 2 * b * b, -2 * b * c, 0},
         {-2 * a * c, -2 * b * c, 1 - 2 * c * c, 0},
         {-2 * a * d, -2 * b * d, -2 * c * d, 1}}};
  return o;
}

d3d_vector *d3dx_vec3_normalize(d3d_vector *o, const d3d_vector *v) {
  float l = d3dx_vec3_length(v);
  if (l > 0) *o = {v->x / l, v->y / l, v->z / l};
  else *o = {0, 0, 0};
  return o;
}

d3d_vector *d3dx_vec3_cross(d3d_vector *o, const d3d_vector *a, const d3d_vector *b) {
  *o = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return o;
}

float d3dx_vec3_dot(const d3d_vector *a, const d3d_vector *b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
float d3dx_vec3_length(const d3d_vector *v) { return std::sqrt(d3dx_vec3_dot(v, v)); }

d3dx_vec4 *d3dx_vec3_transform(d3dx_vec4 *o, const d3d_vector *v, const d3d_matrix *m) {
  *o = {v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0] + m->m[3][0],
        v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1] + m->m[3][1],
        v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2] + m->m[3][2],
        v->x * m->m[0][3] + v->y * m->m[1][3] + v->z * m->m[2][3] + m->m[3][3]};
  return o;
}

d3d_vector *d3dx_vec3_transform_coord(d3d_vector *o, const d3d_vector *v, const d3d_matrix *m) {
  d3dx_vec4 r;
  d3dx_vec3_transform(&r, v, m);
  float w = r.w != 0 ? r.w : 1.0f;
  *o = {r.x / w, r.y / w, r.z / w};
  return o;
}

d3d_vector *d3dx_vec3_transform_normal(d3d_vector *o, const d3d_vector *v, const d3d_matrix *m) {
  *o = {v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0],
        v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1],
        v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2]};
  return o;
}

d3d_vector *d3dx_vec3_project(d3d_vector *o, const d3d_vector *v, const d3d_viewport *vp, const d3d_matrix *proj,
                              const d3d_matrix *view, const d3d_matrix *world) {
  d3d_matrix m, t;
  d3dx_matrix_identity(&m);
  if (world) m = *world;
  if (view) {
    d3dx_matrix_multiply(&t, &m, view);
    m = t;
  }
  if (proj) {
    d3dx_matrix_multiply(&t, &m, proj);
    m = t;
  }
  d3d_vector c;
  d3dx_vec3_transform_coord(&c, v, &m);
  if (vp) {
    c.x = vp->x + (1 + c.x) * vp->width / 2;
    c.y = vp->y + (1 - c.y) * vp->height / 2;
    c.z = vp->min_z + c.z * (vp->max_z - vp->min_z);
  }
  *o = c;
  return o;
}

d3dx_plane *d3dx_plane_from_point_normal(d3dx_plane *o, const d3d_vector *p, const d3d_vector *n) {
  *o = {n->x, n->y, n->z, -d3dx_vec3_dot(p, n)};
  return o;
}
