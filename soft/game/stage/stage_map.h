// The stage map: the stage's scenery pack placed in the world from its placement file, loaded in
// steps at stage start.
//
// Placement file "model\map_<map key>.bin" (little-endian, offsets from the file start):
//   header (24): "DGTS", total size, group count G, placement count P, group table offset,
//     placement table offset;
//   group (16): -, level-of-detail record count N, -, offset of the first record;
//   level-of-detail record (16 + 4E): i16 model id (negative: none), i16 extra word count E
//     (skipped when positive), 12 unused bytes, then the E words;
//   placement (24): i16 group, i16 x3 rotation (65536 units per turn), f32 x3 position,
//     flags (bit 0: put on the ground below), -, i16 object group number.
// Every field is checked against the real file length and the loader's capacities; a file that
// fails places nothing (logged with the field).
#pragma once
#include "gfx/math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct display_object;

constexpr size_t stage_map_max_file = 262168;
constexpr int stage_map_max_groups = 2048, stage_map_max_lods = 3072, stage_map_max_placements = 2048;

struct stage_map_group {
  int32_t first, count;  // into stage_map_data::lod_ids
};
struct stage_map_placement {
  int16_t group;
  int16_t rot[3];
  vec3 pos;
  uint8_t flags;
  int16_t object_group;
};
struct stage_map_data {
  std::vector<stage_map_group> groups;
  std::vector<int16_t> lod_ids;
  std::vector<stage_map_placement> placements;
};

// Decodes a placement file image. 1 on success; 0 with the failing field named in *field (never
// null) and `out` left empty. model_count >= 0 also bounds the model ids.
int stage_map_parse(const uint8_t *bytes, size_t size, int model_count, stage_map_data *out, const char **field);

void stage_map_load_start(int stage);  // back to step 0, records the stage, sets the base wind
int stage_map_load_step();             // 1 when the scenery is in place
struct prop_handler;
// Places decoded scenery of pack `pack`, binding props by model name from `props` (an all-zero
// entry ends it; null for none); the number of objects made.
int stage_map_place(const prop_handler *props, int pack, const stage_map_data &map);

// The ground probe the placement uses (tests hand in a double); null restores the collision one.
using stage_ground_fn = int (*)(const display_object *excluded, const vec3 *point, float *out_height);
void stage_map_set_ground_probe(stage_ground_fn fn);
// The base wind vector of a stage id.
vec3 stage_map_wind(int stage);
