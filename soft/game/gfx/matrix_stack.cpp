// The 3x4 and 4x4 matrix stacks.
#include "gfx/matrix_stack.h"

#include <cmath>

namespace {

constexpr float k_deg_to_rad = 0.017453292f;
constexpr int k_stack3 = 12;
constexpr int k_stack4 = 16;

matrix34 g_stack3[k_stack3];
int g_top3 = 0;

struct stack4 {
  matrix44 current;
  matrix44 saved[k_stack4];
  int32_t depth;
};
stack4 g_s4;

void identity4(matrix44 *m) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m->m[i][j] = i == j ? 1.0f : 0.0f;
}

// row_i <- c*row_i + s*row_j, row_j <- c*row_j - s*row_i, with the exact sine of degrees.
void rotate_rows(int i, int j, float angle) {
  double a = static_cast<double>(angle * 6.2831855f * 0.0027777778f);
  float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
  matrix44 &m = g_s4.current;
  for (int k = 0; k < 4; k++) {
    float ri = m.m[i][k], rj = m.m[j][k];
    m.m[i][k] = c * ri + s * rj;
    m.m[j][k] = c * rj - s * ri;
  }
}

vec3 to_rad(const vec3 *deg) { return {deg->x * k_deg_to_rad, deg->y * k_deg_to_rad, deg->z * k_deg_to_rad}; }

}  // namespace

void mtx_stack_reset() {
  mtx_use_exact_trig();
  g_top3 = 0;
  mtx_identity(&g_stack3[0]);
}

void mtx_push() {
  if (g_top3 + 1 >= k_stack3) return;
  g_stack3[g_top3 + 1] = g_stack3[g_top3];
  g_top3++;
}

void mtx_pop() {
  if (g_top3 > 0) g_top3--;
}

matrix34 *mtx_top() { return &g_stack3[g_top3]; }

void mtx_stack4_reset() {
  g_s4.depth = 0;
  identity4(&g_s4.current);
}

void mtx_stack4_load_identity() { identity4(&g_s4.current); }

void mtx_stack4_push() {
  if (g_s4.depth >= k_stack4) return;
  g_s4.saved[g_s4.depth++] = g_s4.current;
}

void mtx_stack4_pop() {
  if (g_s4.depth <= 0) return;
  g_s4.current = g_s4.saved[--g_s4.depth];
}

int mtx_stack4_depth() { return g_s4.depth; }

void mtx_stack4_get(matrix44 *out) { *out = g_s4.current; }

void mtx_stack4_mul(const matrix44 *m) { g_math.multiply(&g_s4.current, m); }

void mtx_stack4_rotate_x(float angle) { rotate_rows(1, 2, angle); }
void mtx_stack4_rotate_y(float angle) { rotate_rows(2, 0, angle); }
void mtx_stack4_rotate_z(float angle) { rotate_rows(0, 1, angle); }

void mtx_stack4_translate(float x, float y, float z) {
  matrix44 &m = g_s4.current;
  for (int k = 0; k < 4; k++) m.m[3][k] += x * m.m[0][k] + y * m.m[1][k] + z * m.m[2][k];
}

void mtx_stack4_apply_pose(const vec3 *position, const vec3 *rotation) {
  matrix44 p;
  vec3 r = to_rad(rotation);
  g_math.pose_zxy(&p, position, &r);
  g_math.multiply(&g_s4.current, &p);
}

void mtx_set_pose4_deg(float x, float y, float z, float rx, float ry, float rz, matrix44 *out) {
  vec3 p = {x, y, z}, r = {rx, ry, rz};
  mtx_set_pose4_deg_v(&p, &r, out);
}

void mtx_set_pose4_deg_v(const vec3 *position, const vec3 *rotation, matrix44 *out) {
  vec3 r = to_rad(rotation);
  g_math.pose_zxy(out, position, &r);
}

void mtx_mul_pose4_deg(matrix44 *out, const vec3 *position, const vec3 *rotation, const matrix44 *m) {
  matrix44 copy = *m, p;
  vec3 r = to_rad(rotation);
  g_math.pose_zxy(&p, position, &r);
  g_math.multiply(&copy, &p);
  *out = copy;
}
