// The effect polygon batcher: world-space quads, triangles and lines from the effect atlas, kept in
// one vertex list split into batches by primitive type and destination blend, plus a list of
// distortion quads that bend the scene drawn so far. Filled by the effect draw callbacks, drawn by
// every flush of the frame, emptied after the frame. Main-loop thread only.
#pragma once
#include "gfx/math.h"

#include <cstdint>

// The effect vertex: position, colour, atlas coordinates and a second pair (the scene image in a
// distortion quad, else equal to the first). Vertex format 0x242.
struct fx_vertex {
  float x, y, z;
  uint32_t color;
  float u0, v0, u1, v1;
};
static_assert(sizeof(fx_vertex) == 32);
constexpr uint32_t fx_fvf = 0x242;

constexpr int fx_max_vertices = 24576;   // slots; more than 24573 in the list refuses a vertex
constexpr int fx_full_above = 24573;
constexpr int fx_max_batches = 512;      // used from entry 1
constexpr int fx_refract_max = 4094;     // slots of the distortion list; full above 4093
constexpr int fx_refract_full_above = 4093;
// A vertex added without coordinates: the centre of atlas cell 60.
constexpr float fx_default_u = 0.78125f, fx_default_v = 0.21875f;

struct fx_batch {
  int32_t type;   // primitive type: 1 points, 2 lines, 4 triangle list, 5 strip, 6 fan
  int32_t blend;  // destination blend
  int32_t prims, vertices, first;
};

// One corner of fxbatch_quad4: its texture coordinates are the cell's top-left plus (du, dv) / 16.
struct fx_corner {
  vec3 p;
  uint32_t color;
  float du, dv;
};

int fxbatch_init_screen();  // 1 ok; a failure leaves the screen without effect polygons
void fxbatch_release_screen();
void fxbatch_reset();
void fxbatch_flush();  // draws what is batched on the current screen; empties nothing

// Building blocks. uv: first u, first v, second u, second v, or null for the default.
void fxbatch_begin(int32_t blend, int32_t type);
void fxbatch_vertex(const vec3 *p, const float *uv, uint32_t color);
void fxbatch_end();
void fxbatch_refract_begin();
void fxbatch_refract_vertex(const vec3 *p, const float *uv, uint32_t color);
void fxbatch_refract_end();

// Cell n's rectangle in the atlas: left, top, right, bottom (right and bottom pulled in by 1/1024).
void fxbatch_cell_rect(int cell, float out[4]);

// Primitives. Rotations are Euler angles (x pitch, y yaw, z roll) in radians, null for none.
void fxbatch_line(const vec3 *p0, const vec3 *p1, uint32_t color0, uint32_t color1, int32_t blend);
void fxbatch_billboard(const vec3 *p, float angle, float half_height, float half_width, uint32_t color, int cell,
                       int32_t blend);
void fxbatch_billboard_y(const vec3 *p, float ignored, float half_height, float half_width, uint32_t color, int cell,
                         int32_t blend);
void fxbatch_quad_rot(const vec3 *p, const vec3 *rotation, float half_height, float half_width, uint32_t color,
                      int cell, int32_t blend);
void fxbatch_ribbon(int count, const vec3 *points, const float *half_widths, const uint32_t *colors, int cell,
                    int32_t blend);
void fxbatch_bent_quad(const vec3 *p, const vec3 *rotation, float height, float width, uint32_t color, int cell,
                       int32_t blend);
void fxbatch_fan_triangle(const vec3 *p, const vec3 *rotation, float width, float length, uint32_t tip_color,
                          uint32_t base_color, float ignored, int32_t blend);
void fxbatch_quad4(const fx_corner corners[4], int cell, int32_t blend);
// Insets in pixels: top-left, bottom-left, bottom-right, top-right. The corners are projected through
// the current screen's camera as its device holds it.
void fxbatch_refract_quad(const vec3 *p, float ignored, float half_height, float half_width, uint32_t color, int cell,
                          float inset_tl, float inset_bl, float inset_br, float inset_tr);

// The lists as they stand (tests and diagnostics).
int fxbatch_vertex_count();
int fxbatch_batch_count();  // batches in use, entries 1..count
const fx_batch *fxbatch_get_batch(int index);
const fx_vertex *fxbatch_vertices();
int fxbatch_refract_count();
const fx_batch *fxbatch_refract_batch();
const fx_vertex *fxbatch_refract_vertices();
