// Debug primitives: untextured coloured lines and triangles in world space, batched between a
// begin and an end and drawn with the current transforms.
#pragma once
#include "gfx/math.h"

#include <cstdint>

int dbgdraw_init_screen();  // 1 when the current screen's buffer exists
void dbgdraw_release_screen();
void dbgdraw_reset();
void dbgdraw_begin(int type);  // device primitive type 1..6
void dbgdraw_color(int r, int g, int b, int a);
void dbgdraw_color_f(float r, float g, float b, float a);
void dbgdraw_vertex(float x, float y, float z);
void dbgdraw_vertex_v(const vec3 *v);
void dbgdraw_end();
void dbgdraw_flush();
uint32_t dbgdraw_current_color();
void dbgdraw_wire_box(float hx, float hy, float hz, int r, int g, int b, int a);
void dbgdraw_solid_box(float hx, float hy, float hz, int r, int g, int b, int a);
void dbgdraw_wire_ellipsoid(int segments, int rings, float rx, float ry, float rz, int r, int g, int b, int a);
void dbgdraw_solid_ellipsoid(int segments, int rings, float rx, float ry, float rz, int r, int g, int b, int a);
