// The matrix and vector helpers the renderer calls: row vectors (v' = v * M), right- and
// left-handed cameras, projections, inverse, rotations, projection of points, planes, reflection.
#pragma once
#include "platform/d3d/d3d.h"

struct d3dx_plane { float a, b, c, d; };
struct d3dx_vec4 { float x, y, z, w; };

d3d_matrix *d3dx_matrix_identity(d3d_matrix *out);
d3d_matrix *d3dx_matrix_multiply(d3d_matrix *out, const d3d_matrix *a, const d3d_matrix *b);  // a then b
d3d_matrix *d3dx_matrix_transpose(d3d_matrix *out, const d3d_matrix *m);
// Null when the matrix is singular (out is left unchanged); det may be null.
d3d_matrix *d3dx_matrix_inverse(d3d_matrix *out, float *det, const d3d_matrix *m);
d3d_matrix *d3dx_matrix_translation(d3d_matrix *out, float x, float y, float z);
d3d_matrix *d3dx_matrix_scaling(d3d_matrix *out, float x, float y, float z);
d3d_matrix *d3dx_matrix_rotation_x(d3d_matrix *out, float a);
d3d_matrix *d3dx_matrix_rotation_y(d3d_matrix *out, float a);
d3d_matrix *d3dx_matrix_rotation_z(d3d_matrix *out, float a);
// Roll about z, then pitch about x, then yaw about y (radians).
d3d_matrix *d3dx_matrix_rotation_yaw_pitch_roll(d3d_matrix *out, float yaw, float pitch, float roll);
d3d_matrix *d3dx_matrix_look_at_rh(d3d_matrix *out, const d3d_vector *eye, const d3d_vector *at, const d3d_vector *up);
d3d_matrix *d3dx_matrix_look_at_lh(d3d_matrix *out, const d3d_vector *eye, const d3d_vector *at, const d3d_vector *up);
d3d_matrix *d3dx_matrix_perspective_fov_rh(d3d_matrix *out, float fovy, float aspect, float zn, float zf);
d3d_matrix *d3dx_matrix_perspective_off_center_rh(d3d_matrix *out, float l, float r, float b, float t, float zn, float zf);
d3d_matrix *d3dx_matrix_perspective_off_center_lh(d3d_matrix *out, float l, float r, float b, float t, float zn, float zf);
d3d_matrix *d3dx_matrix_ortho_off_center_rh(d3d_matrix *out, float l, float r, float b, float t, float zn, float zf);
d3d_matrix *d3dx_matrix_ortho_off_center_lh(d3d_matrix *out, float l, float r, float b, float t, float zn, float zf);
// Reflection in a plane (normalised first).
d3d_matrix *d3dx_matrix_reflect(d3d_matrix *out, const d3dx_plane *plane);

d3d_vector *d3dx_vec3_normalize(d3d_vector *out, const d3d_vector *v);
d3d_vector *d3dx_vec3_cross(d3d_vector *out, const d3d_vector *a, const d3d_vector *b);
float d3dx_vec3_dot(const d3d_vector *a, const d3d_vector *b);
float d3dx_vec3_length(const d3d_vector *v);
// v * m with the divide by w.
d3d_vector *d3dx_vec3_transform_coord(d3d_vector *out, const d3d_vector *v, const d3d_matrix *m);
d3d_vector *d3dx_vec3_transform_normal(d3d_vector *out, const d3d_vector *v, const d3d_matrix *m);
d3dx_vec4 *d3dx_vec3_transform(d3dx_vec4 *out, const d3d_vector *v, const d3d_matrix *m);
// World point to viewport pixels (x, y) and depth (z in min_z..max_z).
d3d_vector *d3dx_vec3_project(d3d_vector *out, const d3d_vector *v, const d3d_viewport *vp, const d3d_matrix *proj,
                              const d3d_matrix *view, const d3d_matrix *world);
d3dx_plane *d3dx_plane_from_point_normal(d3dx_plane *out, const d3d_vector *point, const d3d_vector *normal);
