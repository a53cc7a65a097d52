// The two matrix stacks: a 3x4 stack whose top is the working matrix of actor code, and a 4x4
// stack (current matrix C) for rest poses and missile flight. "MAIN LOOP" thread only.
#pragma once
#include "gfx/math.h"

// 3x4 stack: 12 entries. Valid after mtx_stack_reset.
// Selects the exact sine and cosine for the 3x4 builders; the first entry becomes the top, identity.
void mtx_stack_reset();
// Copies the top into the next entry, which becomes the top; ignored at the twelfth entry.
void mtx_push();
// The previous entry becomes the top, as saved at its push; ignored at the first entry.
void mtx_pop();
// The working matrix (the top entry).
matrix34 *mtx_top();

// 4x4 stack: C and 16 saved entries; angles in degrees; M*C means M acts in C's local frame.
void mtx_stack4_reset();           // depth 0, C = identity
void mtx_stack4_load_identity();   // C = identity, depth unchanged
void mtx_stack4_push();            // saves C; ignored at depth 16
void mtx_stack4_pop();             // restores C; ignored at depth 0
int mtx_stack4_depth();
void mtx_stack4_get(matrix44 *out);
void mtx_stack4_mul(const matrix44 *m);  // C <- M*C (through g_math.multiply)
void mtx_stack4_rotate_x(float angle);   // C <- Rx*C, exact sine and cosine
void mtx_stack4_rotate_y(float angle);
void mtx_stack4_rotate_z(float angle);
void mtx_stack4_translate(float x, float y, float z);  // C <- T*C
// C <- P*C, P = g_math.pose_zxy (position, rotation in degrees).
void mtx_stack4_apply_pose(const vec3 *position, const vec3 *rotation);
// out <- pose_zxy of the position and the rotation in degrees.
void mtx_set_pose4_deg(float x, float y, float z, float rx, float ry, float rz, matrix44 *out);
void mtx_set_pose4_deg_v(const vec3 *position, const vec3 *rotation, matrix44 *out);
// out <- P*M, formed on a copy of M (out may be M).
void mtx_mul_pose4_deg(matrix44 *out, const vec3 *position, const vec3 *rotation, const matrix44 *m);
