// 2D primitives: one queue of lines, rectangles, sprites and bands across both screens (x 0..639
// on screen 0, 640..1279 on screen 1), flushed per screen as layers 2, 0 and 1; the overlay-model
// queue drawn between layers 0 and 1; the fill-rate test buffer. Main-loop thread only.
#pragma once
#include "gfx/model_files.h"
#include "platform/d3d/d3d.h"

#include <cstdint>

constexpr int prim2d_max_vertices = 4000;
constexpr int prim2d_max_batches = 127;
constexpr int prim2d_max_models = 1024;  // overlay-model entries per frame
constexpr uint32_t prim2d_fvf = 0x144;   // XYZRHW | DIFFUSE | TEX1

struct prim2d_point {
  float x, y;
};

struct prim2d_vertex_data {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(prim2d_vertex_data) == 28);

struct prim2d_batch {
  uint8_t type;   // 1 point list, 2 line list, 3 line strip, 4 triangle list
  uint8_t layer;  // 0..2
  int32_t prim_count, vertex_count, first_vertex;
  d3d_texture *texture[2];  // per screen; null untextured
  int32_t dest_blend;
};

// The shared queue, readable for tests and tools. What did not fit is dropped whole and counted.
struct prim2d_queue {
  prim2d_vertex_data vertex[prim2d_max_vertices];
  int32_t vertex_count;
  int32_t batch_count;
  prim2d_batch batch[prim2d_max_batches];
  int32_t layer_batches[3];
  int32_t point_filter;  // 0: point sampling requested for this frame
  int32_t dropped_vertices, dropped_batches;  // since start
};
const prim2d_queue *prim2d_get_queue();

struct prim2d_model_entry {
  float x, y, z;  // y stored as 480 - y, z as -depth - 40
  float r, g, b, a;
  model_handle handle;
  float scale[3], rotation[3];  // rotation in radians
  int32_t dest_blend;
};
// The overlay-model queue: entries in order, their count and how many were dropped since start.
const prim2d_model_entry *prim2d_get_model_queue(int *count, int *dropped);

int prim2d_create_buffers();  // 1 ok, 0 failed (current screen); empties the queue
void prim2d_release_buffers();

// Opens a batch unless all four keys equal the open one's. `texture_set` identifies the caller's
// textures (null: untextured); equal pointers share a batch. A batch beyond 127 is dropped with
// every vertex given to it.
void prim2d_begin_batch(const void *texture_set, int layer, int type, int dest_blend);
void prim2d_vertex(float x, float y);  // dropped when the queue holds 4000 vertices
void prim2d_set_color(uint32_t argb);
void prim2d_set_uv(float u, float v);
void prim2d_set_batch_texture(int screen, d3d_texture *texture);
int prim2d_end_batch();  // the open batch's primitive count (0 for other types)
void prim2d_use_point_filter();
void prim2d_flush_layer(int layer);  // layer 0, 1 or 2; after layer 1 of the last screen the queue empties

// Shapes: each is queued whole or dropped whole. Destination blend 6 is inverse source alpha.
int prim2d_line(float x1, float y1, float x2, float y2, uint32_t color, int ignored, int layer);
void prim2d_frame_rect(float x1, float y1, float x2, float y2, uint32_t color, int layer, int dest_blend);
void prim2d_fill_rect(float x1, float y1, float x2, float y2, uint32_t color, int ignored1, int ignored2, int layer,
                      int dest_blend);
void prim2d_fill_triangle(prim2d_point a, prim2d_point b, prim2d_point c, uint32_t color_a, uint32_t color_b,
                          uint32_t color_c, int layer);
void prim2d_fill_quad(prim2d_point a, prim2d_point b, prim2d_point c, prim2d_point d, uint32_t color_a,
                      uint32_t color_b, uint32_t color_c, uint32_t color_d, int layer, int dest_blend);
// `textures` holds one texture per screen, `texture_count` of them; angle in radians about the
// rectangle's centre.
void prim2d_draw_sprite(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, float angle,
                        uint32_t color, d3d_texture *const *textures, int dest_blend, int texture_count, int layer);
// A band of `width` pixels along the segment, extended by width/2 at both ends.
void prim2d_draw_textured_line(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                               float width, uint32_t color_start, uint32_t color_end, d3d_texture *const *textures,
                               int dest_blend, int texture_count, int layer);

// Overlay models at display coordinates (y down), depth 0.1..960 (below 0.1: 1); entries are taken
// only while screen 0 is current, at most prim2d_max_models per frame.
void prim2d_queue_model(float x, float y, float depth, model_handle handle, uint32_t argb, int dest_blend);
void prim2d_queue_model_scaled(float x, float y, float depth, model_handle handle, uint32_t argb, float sx, float sy,
                               float sz, int dest_blend);
void prim2d_queue_model_rotated(float x, float y, float depth, model_handle handle, uint32_t argb, float rx, float ry,
                                float rz, int dest_blend);
// Clamps only depths above 1000 (to 960).
void prim2d_queue_model_xform(float x, float y, float depth, model_handle handle, uint32_t argb, float sx, float sy,
                              float sz, float rx, float ry, float rz, int dest_blend);
void prim2d_queue_model_entry(uint32_t argb, float x, float y, float depth, model_handle handle, const float scale[3],
                              const float rotation[3], int dest_blend);
void prim2d_draw_model_queue();  // current screen, between layers 0 and 1
void prim2d_clear_model_queue();

// The fill-rate test buffer of screen 0.
int prim2d_create_quad_vb(int quads);  // 1 ok, 0 when the buffer cannot be created
void prim2d_fill_quad_vb(float w, float h, int quads);
void prim2d_draw_quad_vb(d3d_texture *texture);
void prim2d_release_quad_vb();
