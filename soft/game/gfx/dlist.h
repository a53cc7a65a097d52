// Display objects, draw lists and point-sprite particles: the pools, the frame update, culling on
// every screen, the sorts, the draw passes and the scene pass the frame render calls.
//
// Main-loop thread only. Update, draw and free callbacks may create, free and move any object
// (the one the walk holds next too); the walk neither follows a freed object into the free list
// nor a moved one into its new list.
#pragma once
#include "gfx/math.h"
#include "gfx/model_files.h"
#include "platform/d3d/d3d.h"
#include "stage/hit.h"

#include <cstddef>
#include <cstdint>

struct display_object;
struct dlist_header;
struct object_ext;
struct particle;

using dlist_update_fn = int32_t (*)(display_object *);  // 1 frees the object
using dlist_draw_fn = void (*)(display_object *);
using dlist_free_fn = void (*)(display_object *);
using particle_update_fn = int32_t (*)(particle *);  // non-zero frees the particle
using particle_free_fn = void (*)(particle *);

constexpr int dlist_object_count = 2048;
constexpr int dlist_header_count = 16;
constexpr int dlist_particle_count = 2048;
constexpr int dlist_lod_entries = 5;
constexpr int dlist_work_kinds = 3;
constexpr int dlist_work_counts[dlist_work_kinds] = {1700, 384, 128};
// Data bytes of a work block by kind, for owner records with 64-bit pointers.
constexpr size_t dlist_work_bytes[dlist_work_kinds] = {64, 128, 256};
constexpr uint32_t dlist_point_buffer_bytes = 32784;

// List ids: bits 16-19 the draw group; bit 20 a depth-sorted list drawn after the opaque ones.
enum : uint32_t {
  dlist_id_reflected = 0xF0000000,  // drawn by the reflected-list pass after the scene copy
  dlist_id_default = 0x98000000,    // every new object
  dlist_id_no_fog = 0x88010000,     // group 1: no alpha test, no fog
  dlist_id_stage_a = 0x48100000,
  dlist_id_stage_b = 0x38100000,
  dlist_id_effects = 0x28100000,
  dlist_id_bare = 0x18100000,  // sorted, drawn without the vertex set-up
  dlist_id_flashes = 0x08100000,
  dlist_id_free = 0xFF00FFFF,  // a free header
  dlist_sorted_bit = 0x100000,
};

// display_object::flags.
enum : uint32_t {
  dobj_group_visible = 0x10,
  dobj_visible_s0 = 0x20,  // << screen: visible on that screen in this frame
  dobj_visible_s1 = 0x40,
  dobj_active = 0x80,        // takes part in culling and drawing
  dobj_frustum_test = 0x100, // clear: visible on every screen without a test
  dobj_facing_shift = 21,    // 4 bits: 1 turn about the vertical axis, 2 face the camera
  dobj_facing_mask = 0xFu << 21,
  dobj_drawn_s0 = 0x02000000,  // << screen: drawn on that screen in this frame
  dobj_drawn_s1 = 0x04000000,
  dobj_seen_shift = 27,  // 2 bits: screens still seeing the object in this frame
  dobj_seen_mask = 3u << 27,
  dobj_new_flags = 0x02000190,
};

struct dlist_lod {
  model_handle model;
  float distance;
  int32_t value;
};

struct display_object {
  matrix44 world;  // the matrix draw callbacks' own matrix
  uint32_t flags;
  uint8_t placement;  // bit 0: world offset point at every update; bits 0-1: cull at it
  int32_t frame, type;  // free for the owner
  vec3 position;
  vec3 rotation;  // radians
  vec3 scale;     // billboards
  float distance;  // from camera 0, plus the bias; set by every update
  float bias;      // added to the distance; radius of the frustum test
  vec3 local_offset, world_offset;
  uint16_t priority;  // priority sort key, highest first
  uint32_t color;
  uint32_t list_id;
  display_object *prev, *next;
  dlist_update_fn update;
  dlist_draw_fn draw;
  dlist_free_fn free;
  int32_t group_mask;  // -1: no group
  int16_t lod_count;   // 0..5
  dlist_lod lod[dlist_lod_entries];
  model_handle model;
  hit_data hit;
  uint8_t in_view;  // visible on some screen in this frame
  object_ext *work;
  // Kept by the lists: the header the object is linked in (null while free), a generation
  // advanced by every create (a holder compares it to tell a reused record), the walk's mark.
  dlist_header *header;
  uint32_t generation;
  uint32_t walk_mark;
  uint8_t freeing;
};

struct dlist_header {
  display_object *first;
  dlist_header *prev, *next;
  uint32_t id;
};

// A work block; `data` is dlist_work_bytes[kind] bytes, 8-byte aligned, zeroed when taken.
struct object_ext {
  uint8_t kind;
  uint8_t in_use;
  object_ext *prev, *next;
  void *data;
};

// The work block's data as the owner's record; null for no block or a block of another kind.
template <class T, int Kind> T *dlist_work_as(object_ext *w) {
  static_assert(Kind >= 0 && Kind < dlist_work_kinds);
  static_assert(sizeof(T) <= dlist_work_bytes[Kind] && alignof(T) <= 8, "record fits the block");
  return w && w->kind == Kind ? static_cast<T *>(w->data) : nullptr;
}

struct particle {
  vec3 position, velocity;
  float gravity;  // taken from the vertical velocity each frame
  float drag;     // multiplies the horizontal velocity each frame
  float size, growth;
  int32_t delay;  // frames at rest
  int32_t life;   // frames
  int32_t age;
  uint8_t alpha, red, green, blue;
  int8_t fade;  // alpha lost per frame
  particle *prev, *next;
  particle_update_fn update;
  particle_free_fn free;
  object_ext *work;
  uint8_t active;  // kept by the pool
  uint32_t walk_mark;
};

struct particle_vertex {
  float x, y, z;
  uint32_t color;
};

// Pool and lists.
void dlist_init();
display_object *dlist_create_object(dlist_update_fn update, dlist_free_fn free, dlist_draw_fn draw);
void dlist_free_object(display_object *object);
// Moves the object to the list `id` (a new id takes a free header; with all 16 taken the move is
// refused and logged, the object keeping its list). 1 moved, 0 refused.
int dlist_set_list(display_object *object, uint32_t id);
dlist_header *dlist_get_first_list();
int dlist_free_object_count();

// The frame update, once per frame before any screen is drawn.
void dlist_update();
void dlist_pause_update(int paused);
int dlist_is_updated();
void dlist_clear_updated();
void dlist_set_group_visible(int bit, int show);  // applied at the next update; bits 0..31
void dlist_set_lod_distances(float d0, float d1, float d2);
void dlist_set_particles_in_scene(int on);

// Per screen.
void dlist_cull(int camera_offset);  // against camera offset + 8 x current screen
void dlist_sort_list(dlist_header *header);  // priority, highest first
void dlist_sort_all();
void dlist_sort_by_distance(dlist_header *header);  // visible objects farthest first, then the rest
void dlist_draw_group(int group);
void dlist_draw_sorted_lists(int ignored);
void dlist_draw_layer(int group);
void dlist_draw_reflected_list(int through_callbacks);
void dlist_render_to_target(d3d_surface *target, uint32_t width, uint32_t height, int reflection_allowed);
void dlist_render_scene();
void dlist_skip_draw_once();
void dlist_clear_skip_draw();

// Work blocks.
void dlist_init_work_pools();
object_ext *dlist_alloc_work(int kind);  // null when the kind's pool is empty or the kind unknown
void dlist_free_work(object_ext *block);  // null ignored
int dlist_work_free_count(int kind);

// Draw callbacks.
void dlist_draw_model(display_object *object);
void dlist_draw_model_nofog(display_object *object);
void dlist_draw_billboard(display_object *object);
void dlist_draw_matrix_model(display_object *object);
void dlist_draw_matrix_model_ex(display_object *object);

// Particles: one pool and list; a point buffer and the particle texture per screen.
int dlist_init_particles();  // current screen; 1 ok
void dlist_release_particles();
particle *dlist_create_particle(const display_object *at, particle_update_fn update, particle_free_fn free);
void dlist_free_particle(particle *p);
void dlist_update_particles();  // once per frame: steps and writes the vertices
void dlist_draw_particles(int mode);
void dlist_clear_particles();
int dlist_free_particle_count();
int dlist_particle_vertex_count();
const particle_vertex *dlist_particle_vertices();
