// Collision: the hit fields every display object carries, the per-frame hit shapes (hit events),
// mesh volumes bound from the packs' collision data, and the tests against them: the shot sweep,
// the 200-unit ray, the bounce segment, three ground probes and the line of sight.
// "MAIN LOOP" thread only; nothing is locked.
//
// Collision data of a pack (the hit file): 24-byte entries (model handle, block offset, triangle
// count, byte 12, bytes 13..19: surface kind, -, hit class, volume mode, ground attribute, -, -);
// a block is a 28-byte header of seven floats (sphere centre offset x, y, z in model space, three
// values not read, sphere radius) followed by 88-byte triangles of 22 floats: vertices 0, 1, 2,
// bounding-sphere centre and radius, plane normal n and offset d (n.p + d = 0 on the plane),
// e1.e1, e2.e2, e1.e2 for e1 = v1 - v0 and e2 = v2 - v0, 1 / n.y, e1.e1 * e2.e2 - (e1.e2)^2.
#pragma once
#include "gfx/math.h"

#include <cstddef>
#include <cstdint>

struct display_object;
struct hit_event;

// Written into the struck object when a hit is registered.
struct hit_record {
  vec3 offset;  // hit point minus the object's position
  uint8_t shot_type, shooter, weapon, blast, joint;  // joint 255 for a mesh hit
  vec3 shot;    // the shot's step, or for a blast the vector from its centre
};

struct hit_data {
  float bounding_radius;
  float sphere[7];  // centre offset (model space), three values not read, radius
  const uint8_t *triangles;
  int32_t triangle_count;
  uint8_t surface_kind, hit_class, byte14, volume_mode, ground_attribute, byte18, byte19;
  hit_event *events;
  uint8_t hit_prev, hit_now, stood_prev, stood_now;
  uint8_t hit_mode;  // 0 none, 1 mesh, 2 hit shapes
  uint8_t hittable, alert;
  hit_record record;
};

constexpr int hit_event_count = 1024;
constexpr int hit_triangle_bytes = 88;

struct hit_event {
  uint8_t in_use;
  uint8_t shape;  // 1 sphere, any other value an oriented box
  uint8_t joint, surface_kind, hit_class, volume_mode;
  vec3 a;     // sphere or box centre
  vec3 b;     // the box's rotation in radians about x, y, z
  vec3 size;  // the box's half extents
  float radius;
  hit_event *next;
};

// Hit classes and shot types the tests know.
enum : uint8_t { hit_class_enemy_side = 2, hit_class_no_player_shots = 5, hit_class_alert = 6 };
enum : uint8_t { shot_type_player = 1, shot_type_enemy = 2 };

// Event pool ---------------------------------------------------------------------------------
void hit_event_pool_reset();
hit_event *hit_event_alloc();  // the first free node, cleared; null when none is free
int hit_event_free_count();
// Publishes a hit shape on the object for this frame: point a (centre), point b (orientation in
// radians), shape (1 sphere), surface kind, hit class, volume mode, joint index, size and radius.
// The object goes to hit mode 2 and takes the node's classification; nothing when the pool is out.
void hit_event_add(display_object *object, const vec3 *a, const vec3 *b, int shape, int surface_kind, int hit_class,
                   int volume_mode, int joint, const vec3 *size, float radius);

void hit_event_list_free(display_object *object);  // returns the object's hit events to the pool

// Mesh volumes -------------------------------------------------------------------------------
// Binds the collision mesh of a model from its pack's collision data: 1 and hit mode 1, else the
// collision fields cleared (mode 0, not hittable) and 0.
int hit_bind_mesh(display_object *object, uint32_t model_handle);
// The same from a given hit file (its entries were checked when it was read).
int hit_bind_mesh_from(display_object *object, const uint8_t *hit_file, size_t size, uint32_t model_handle);
void hit_set_volume_mode(display_object *object, int mode);
// After a map load: resets the event pool and binds every listed object's mesh from its model.
void hit_volumes_build();
// Start of a game frame: this-frame hit and stood-on flags move into the previous-frame ones;
// objects with hit shapes go back to mode 0 and free their nodes.
void hit_frame_end();

// Tests --------------------------------------------------------------------------------------
// A shot moving from `start` by `step`: 1 on a hit (null outputs skipped). A player shot (type 1)
// passes class-5 hit shapes; an enemy shot (type 2) stops at class 2 without registering.
int hit_sweep_test(const display_object *excluded_a, const display_object *excluded_b, const vec3 *start,
                   const vec3 *step, int weapon, int shot_type, int shooter, vec3 *out_point, uint8_t *out_surface_kind,
                   uint8_t *out_hit_class, uint8_t *out_volume_mode);
// 200 units along a unit direction: 0 no hit, 2 when the struck object's class is 2, else 1.
int hit_ray_cast(const vec3 *start, const vec3 *direction, vec3 *out_point);
// Grenade bounce: 1 on a hit with the surface normal (meshes) or the test's own vector (shapes).
int hit_segment_test(const display_object *excluded_a, const display_object *excluded_b, const vec3 *start,
                     const vec3 *vector, vec3 *out_vector, uint8_t *out_surface_kind);
// Ground below the point (surfaces below point.y + 0.5, the nearest): 1 when found; height 0 else.
// Angles in radians; outputs other than the height may be null.
int hit_ground_probe(const display_object *excluded, const vec3 *point, float *out_height, float *out_pitch,
                     float *out_roll, uint8_t *out_ground_attribute, uint8_t *out_surface_kind);
// The highest surface on the vertical line.
int hit_top_probe(const display_object *excluded, const vec3 *point, float *out_height, float *out_pitch,
                  float *out_roll, uint8_t *out_ground_attribute, uint8_t *out_surface_kind);
// The smallest surface height on the whole vertical line, not-hittable meshes included.
int hit_ground_height(const display_object *excluded, const vec3 *point, float *out_height);
// 1 when nothing blocks the line from the camera being rendered to the point. Mode 0: 1 at once;
// mode 1: meshes only; other modes also the object's own shapes of another joint than `joint`.
int hit_line_of_sight(const display_object *object, const vec3 *point, int joint, int mode);
// Developer view of every mesh volume.
void hit_debug_draw_all();
// Plays the near or far impact sound of a surface kind at a point (the whole flags word of a
// surface hit is passed as the kind).
void hit_surface_sound_at(uint32_t kind, const vec3 *point);
