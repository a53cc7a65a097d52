// 4x4 matrix helpers of the renderer (row vectors, as the device takes them), the current world
// matrix and the billboard rotation.
#pragma once
#include "gfx/math.h"
#include "platform/d3d/d3d.h"

void xf_identity(matrix44 *m);
void xf_multiply(matrix44 *out, const matrix44 *a, const matrix44 *b);  // out = a*b
bool xf_inverse(matrix44 *out, const matrix44 *m);                     // false when singular
void xf_look_at_rh(matrix44 *out, const vec3 &eye, const vec3 &at, const vec3 &up);
void xf_perspective_off_center_rh(matrix44 *out, float l, float r, float b, float t, float zn, float zf);
void xf_rotation_ypr(matrix44 *out, float yaw, float pitch, float roll);  // radians
void xf_translation(matrix44 *out, float x, float y, float z);
// p*m with the homogeneous divide; w is the undivided fourth component.
vec3 xf_transform_coord(const matrix44 &m, const vec3 &p, float *w = nullptr);
d3d_matrix xf_to_device(const matrix44 &m);
matrix44 xf_from_device(const d3d_matrix &m);

// World matrix: rotation (degrees, x pitch, y yaw, z roll) then translation; null counts as zero.
void gfx_set_world_transform(const vec3 *position, const vec3 *rotation);
const matrix44 *gfx_get_world_transform();
// Saved copies of the world matrix, 21 deep. Pop restores the current world matrix only (the
// device is not touched). A push beyond 21 or a pop at 0 is dropped and counted (and asserts in
// debug builds).
constexpr int gfx_matrix_stack_size = 21;
void gfx_push_matrix();
void gfx_pop_matrix();
int gfx_matrix_stack_depth();
int gfx_matrix_stack_overflows();  // pushes and pops dropped since start
// Writes the rotation part of the inverse view into the 3x3 part of m.
void gfx_get_billboard_matrix(matrix44 *m);
