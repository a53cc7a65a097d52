// The stage map loader and the scenery placement.
//
// Taken from the model record's 20-byte header: the draw priority (u16 at 4), the blend class
// (byte 7: 2 stage list A, 3 the effects list, others the scenery list) and the flags word; the
// frustum radius and the distance bias are the model's radius.
#include "stage/stage_map.h"

#include "core/file_table.h"
#include "core/ini.h"
#include "core/log.h"
#include "effect/fx.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "stage/hit.h"
#include "stage/prop.h"
#include "stage/stage_table.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
// Loads a stage's scenery pack and turns its placement file into display objects.
// stage_map_load_start resets the step counter, and stage_map_load_step is then called repeatedly:
// it requests the pack, waits for it, and at the end reads, parses and places the file in one
// call. The parser checks counts, offsets and group numbers, so the placing code can index the
// decoded lists without checks of its own. Placed objects get their model, list, pose and detail
// levels first and their prop handlers, found by model name, last.
constexpr uint32_t kScenery = 0xD8000000;
int g_step = 0;
int g_stage = 0;
int g_pack = -1;
stage_ground_fn g_ground = nullptr;

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int16_t rd16(const uint8_t *p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
float rdf(const uint8_t *p) {
  const uint32_t u = rd32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Reads the stage's placement file whole; empty on failure (logged).
std::vector<uint8_t> read_map_file(const std::string &path) {
  FILE *f = file_open(path.c_str(), "rb");
  if (!f) return {};  // the open raised its fatal error
  std::vector<uint8_t> bytes;
  const int64_t len = file_get_length(f);
  // Checked before the resize, so a wrong length cannot cause a huge allocation.
  if (len < 0 || static_cast<uint64_t>(len) > stage_map_max_file) {
    sys_log("STAGE: %s: file length %lld is beyond the loader\n", path.c_str(), static_cast<long long>(len));
  } else {
    bytes.resize(static_cast<size_t>(len));
    if (len > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      sys_log("STAGE: %s: short read\n", path.c_str());
      bytes.clear();
    }
  }
  file_close(f);
  return bytes;
}

// 16384 units give 90 degrees, about 1.5708; raw values above 32767 arrive negative and turn the
// other way.
float units_to_rad(int16_t u) { return u * 360.0f / 65536.0f * 3.14159265f / 180.0f; }
}  // namespace

int stage_map_parse(const uint8_t *b, size_t size, int model_count, stage_map_data *out, const char **field) {
  static const char *dummy;
  const char **why = field ? field : &dummy;
  *out = stage_map_data{};
  // Clearing out on every failure keeps half-filled groups from reaching the placement code.
  auto fail = [&](const char *f) {
    *why = f;
    *out = stage_map_data{};
    return 0;
  };
  if (!b || size < 24) return fail("header");
  if (std::memcmp(b, "DGTS", 4) != 0) return fail("magic");
  if (size > stage_map_max_file) return fail("file length");
  if (rd32(b + 4) != size) return fail("size");
  const uint32_t g = rd32(b + 8), p = rd32(b + 12), goff = rd32(b + 16), poff = rd32(b + 20);
  if (g > stage_map_max_groups) return fail("group count");
  if (p > stage_map_max_placements) return fail("placement count");
  // Dividing the space left avoids an overflowing product: with size 1000 and offset 24, 976 / 16
  // allows 61 groups. The offset test must come first, or size - goff could wrap.
  if (goff < 24 || goff > size || (size - goff) / 16 < g) return fail("group table offset");
  if (poff < 24 || poff > size || (size - poff) / 24 < p) return fail("placement table offset");
  out->groups.resize(g);
  for (uint32_t i = 0; i < g; ++i) {
    const uint8_t *e = b + goff + 16 * i;
    const uint32_t n = rd32(e + 4);
    uint32_t at = rd32(e + 12);
    // The same test for earlier groups keeps the list within the limit, so the subtraction cannot
    // wrap; with 3000 ids stored, n may be at most 72.
    if (n > static_cast<uint32_t>(stage_map_max_lods) - out->lod_ids.size()) return fail("level-of-detail count");
    out->groups[i] = {static_cast<int32_t>(out->lod_ids.size()), static_cast<int32_t>(n)};
    for (uint32_t k = 0; k < n; ++k) {
      if (at < 24 || at > size || size - at < 16) return fail("level-of-detail offset");
      const int16_t id = rd16(b + at), extra = rd16(b + at + 2);
      // A negative id is let through here and becomes mdl_no_model when placed.
      if (model_count >= 0 && id >= model_count) return fail("model id");
      at += 16;
      // Records vary in length: an extra count of 3 makes one 28 bytes long, and a negative count
      // adds nothing.
      if (extra > 0) {
        if (static_cast<uint32_t>(extra) * 4 > size - at) return fail("extra word count");
        at += 4u * static_cast<uint32_t>(extra);
      }
      out->lod_ids.push_back(id);
    }
  }
  out->placements.resize(p);
  for (uint32_t i = 0; i < p; ++i) {
    const uint8_t *e = b + poff + 24 * i;
    stage_map_placement &pl = out->placements[i];
    pl.group = rd16(e);
    if (pl.group < 0 || static_cast<uint32_t>(pl.group) >= g) return fail("placement group");
    for (int k = 0; k < 3; ++k) pl.rot[k] = rd16(e + 2 + 2 * k);
    pl.pos = {rdf(e + 8), rdf(e + 12), rdf(e + 16)};
    if (!std::isfinite(pl.pos.x) || !std::isfinite(pl.pos.y) || !std::isfinite(pl.pos.z)) return fail("placement position");
    pl.flags = e[20];
    pl.object_group = rd16(e + 22);
  }
  return 1;
}

vec3 stage_map_wind(int stage) {
  switch (stage) {
  case 0: return {0.036f, 0.001f, 0.031f};
  case 1: return {0.026f, 0.001f, 0.026f};
  case 2:
  case 5: return {0.03f, 0.001f, 0.026f};
  case 3: return {0.017f, 0.001f, 0.016f};
  case 4: return {0.03f, 0.001f, 0.036f};
  case 6: return {0.042f, 0.0f, 0.038f};
  default: return stage >= 7 && stage <= 17 ? vec3{0.02f, 0.001f, 0.016f} : vec3{0, 0, 0};
  }
}

void stage_map_set_ground_probe(stage_ground_fn fn) { g_ground = fn; }

void stage_map_load_start(int stage) {
  g_step = 0;
  g_stage = stage;
  const vec3 w = stage_map_wind(stage);
  fx_set_base_wind(&w);
}

int stage_map_place(const prop_handler *props, int pack, const stage_map_data &map) {
  const stage_ground_fn ground = g_ground ? g_ground : hit_ground_height;
  int placed = 0;
  for (const stage_map_placement &pl : map.placements) {
    display_object *o = dlist_create_object(nullptr, nullptr, dlist_draw_matrix_model);
    if (!o) continue;
    const stage_map_group &grp = map.groups[pl.group];
    auto handle = [&](int k) -> model_handle {
      const int16_t id = map.lod_ids[grp.first + k];
      // Pack number in the top byte, id below it: pack 5 with id 18 gives 0x05000012.
      return id < 0 ? mdl_no_model : static_cast<model_handle>(pack) << 24 | static_cast<uint32_t>(id);
    };
    o->model = grp.count > 0 ? handle(0) : mdl_no_model;
    const model_record *rec = o->model == mdl_no_model ? nullptr : mdl_get_model(o->model);
    uint32_t list = kScenery;
    if (rec) {
      o->priority = static_cast<uint16_t>(rec->header[4] | rec->header[5] << 8);
      o->bias = rec->radius;
      o->hit.bounding_radius = rec->radius;
      const uint8_t blend = rec->header[7];
      list = blend == 2 ? dlist_id_stage_a : blend == 3 ? dlist_id_effects : kScenery;
      const uint32_t f = rec->flags();
      if ((f & (1u << 17)) || (f & (1u << 19)) || (f & 0xFF)) o->draw = dlist_draw_matrix_model_ex;
    }
    dlist_set_list(o, list);
    o->position = pl.pos;
    o->rotation = {units_to_rad(pl.rot[0]), units_to_rad(pl.rot[1]), units_to_rad(pl.rot[2])};
    if (pl.flags & 1) {
      float h = 0;
      // The object itself is left out of the probe, and if the probe returns 0 the file's height
      // stays. This has to precede the pose matrix, which takes in the position.
      if (ground(o, &o->position, &h)) o->position.y = h;
    }
    // Further levels of a longer group are ignored. The distances below go up in steps of 20: 20,
    // 40, 60 and so on.
    o->lod_count = static_cast<int16_t>(grp.count < dlist_lod_entries ? grp.count : dlist_lod_entries);
    for (int k = 0; k < o->lod_count; ++k) o->lod[k] = {handle(k), (k + 1) * 20.0f, 0};
    o->group_mask = pl.object_group;
    g_math.pose_zxy(&o->world, &o->position, &o->rotation);
    if (rec) {
      // The same bound point is kept twice: moved into world space with the fresh matrix, and as
      // given in model space.
      vec3 c = {rec->bound[0], rec->bound[1], rec->bound[2]};
      g_math.transform1(&o->world, &c);
      o->world_offset = c;
      o->local_offset = {rec->bound[0], rec->bound[1], rec->bound[2]};
    }
    const char *name = o->model == mdl_no_model ? nullptr : mdl_get_indexed_model_name(pack, static_cast<int>(o->model & 0xFFFFFF));
    // A match does not end the scan, so entries sharing a name are applied in table order and the
    // last one's update and free stay, unless a set-up removes the object first. A null draw
    // leaves the earlier routine.
    for (const prop_handler *e = props; name && e && e->name; ++e) {
      if (std::strcmp(e->name, name) != 0) continue;
      if (e->setup) e->setup(o);
      o->update = e->update;
      o->free = e->free;
      if (e->draw) o->draw = e->draw;
      if (!o->header) break;  // the set-up removed the object
    }
    ++placed;
  }
  dlist_sort_all();
  hit_volumes_build();
  return placed;
}

// Returns 1 only from the step that places the map. The step number stays at 3 afterwards, so
// another call without stage_map_load_start would place the scenery a second time.
int stage_map_load_step() {
  switch (g_step) {
  case 0:
    g_step = 1;
    return 0;
  case 1:
    g_pack = mdl_find_pack(stage_get_record(g_stage)->map_key);
    mdl_request_load(g_pack);
    g_step = 2;
    [[fallthrough]];
  case 2:
    if (!mdl_is_load_done()) return 0;
    g_step = 3;
    return 0;
  default:
    break;
  }
  const char *key = stage_get_record(g_stage)->map_key;
  const std::string path = std::string(sys_get_data_dir()) + "\\model\\map_" + key + ".bin";
  const std::vector<uint8_t> bytes = read_map_file(path);
  const mdl_pack_info *info = g_pack >= 0 ? mdl_get_loaded_pack(g_pack) : nullptr;
  // Without a loaded pack the count is 0, so the parser refuses any id that is not negative.
  const int models = info && mdl_get_pack_row(g_pack) >= 0 ? info->model_count : 0;
  stage_map_data map;
  const char *field = "";
  if (!bytes.empty() && !stage_map_parse(bytes.data(), bytes.size(), models, &map, &field))
    sys_log("STAGE: %s: bad %s; nothing placed\n", path.c_str(), field);
  if (!map.placements.empty())
    stage_map_place(*stage_get_record(g_stage)->prop_table, g_pack, map);
  else {
    // stage_map_place does these two itself; they are needed here when the map is empty or was
    // refused.
    dlist_sort_all();
    hit_volumes_build();
  }
  return 1;
}
