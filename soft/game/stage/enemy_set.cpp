// Enemy-set files, the area block and the group spawn.
#include "stage/enemy_set.h"

#include "core/fatal.h"
#include "core/file_table.h"
#include "core/ini.h"
#include "core/log.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/model_table.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "gfx/xform.h"
#include "platform/crt/rand.h"
#include "platform/os/settings.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/area_progress.h"
#include "stage/difficulty.h"
#include "stage/hit.h"
#include "stage/hit_probe.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

uint8_t g_data[enm_max_bytes];
// Path points and placements decoded at load, addressed by index.
path_point g_points[enm_max_bytes / 24];
enemy_placement g_places[enm_max_bytes / 32];
area_block g_area{};

// The checked layout of the loaded file.
struct layout {
  size_t size = 0;
  uint32_t path_sets = 0, points = 0, placements = 0;
  uint32_t point_count = 0, placement_count = 0;
  int path_count = 0;
  uint32_t group_table[256] = {};
  int group_count[256] = {};
  int path_set_count = 0;
};
layout g_l{};
const char *g_error = "";

inline uint32_t u32(const uint8_t *d, size_t off) {
  return static_cast<uint32_t>(d[off] | d[off + 1] << 8 | d[off + 2] << 16) | static_cast<uint32_t>(d[off + 3]) << 24;
}
inline uint16_t u16(const uint8_t *d, size_t off) { return static_cast<uint16_t>(d[off] | d[off + 1] << 8); }
inline float f32(const uint8_t *d, size_t off) {
  float f;
  std::memcpy(&f, d + off, 4);
  return f;
}

// The end of the table at `off`: the next higher offset of the header, or the file's end.
size_t table_end(const uint32_t *offsets, int n, uint32_t off, size_t size) {
  size_t end = size;
  for (int i = 0; i < n; ++i)
    if (offsets[i] > off && offsets[i] < end) end = offsets[i];
  return end;
}

bool refuse(const char *file, const char *field) {
  g_error = field;
  sys_log("enemy set: invalid file %s: %s\n", file, field);
  return false;
}

// Checks every offset, count and index of a file; fills `l`.
bool check(const char *file, const uint8_t *d, size_t size, layout &l, int items) {
  l = layout{};
  l.size = size;
  if (size > enm_max_bytes) return refuse(file, "file size");
  if (size < 0x18) return refuse(file, "header");
  l.path_sets = u32(d, 0x08);
  l.points = u32(d, 0x0C);
  l.placements = u32(d, 0x10);
  if (l.path_sets > size || l.points > size || l.placements > size) return refuse(file, "table offset");
  // The group-table words run up to the lowest offset of the header.
  size_t words_end = std::min<size_t>({size_t{l.path_sets}, size_t{l.points}, size_t{l.placements}});
  uint32_t offsets[256 + 3] = {l.path_sets, l.points, l.placements};
  int n = 3;
  for (size_t w = 0x14; w + 4 <= words_end && l.path_count < 256; w += 4) {
    const uint32_t g = u32(d, w);
    if (g != 0 && (g > size || g < w + 4)) return refuse(file, "group table offset");
    if (g != 0 && g < words_end) words_end = g;
    l.group_table[l.path_count++] = g;
    if (g) offsets[n++] = g;
  }
  if (l.path_count == 0) return refuse(file, "group table offset");
  l.placement_count = static_cast<uint32_t>((table_end(offsets, n, l.placements, size) - l.placements) / 32);
  l.point_count = static_cast<uint32_t>((table_end(offsets, n, l.points, size) - l.points) / 24);
  // Path sets.
  const size_t ps_end = table_end(offsets, n, l.path_sets, size);
  if (ps_end - l.path_sets < 4) return refuse(file, "path-set table");
  l.path_set_count = u16(d, l.path_sets);
  if ((ps_end - l.path_sets - 4) / 4 < static_cast<size_t>(l.path_set_count)) return refuse(file, "path-set count");
  for (int i = 0; i < l.path_set_count; ++i) {
    const size_t e = static_cast<size_t>(l.path_sets) + u32(d, l.path_sets + 4 + 4u * static_cast<uint32_t>(i));
    if (e > size || size - e < 28) return refuse(file, "path-set entry");
  }
  // Group tables and their placements.
  for (int p = 0; p < l.path_count; ++p) {
    const uint32_t g = l.group_table[p];
    if (!g) continue;
    const size_t end = table_end(offsets, n, g, size);
    if (end - g < 4) return refuse(file, "group table");
    if (end == size && (size - g - 4) % 8 != 0) return refuse(file, "group record");
    l.group_count[p] = static_cast<int>((end - g - 4) / 8);
    for (int m = 0; m < l.group_count[p]; ++m) {
      const size_t r = g + 4 + 8u * static_cast<size_t>(m);
      const uint32_t count = u16(d, r + 2), first = u32(d, r + 4);
      if (first > l.placement_count || count > l.placement_count - first) return refuse(file, "group placements");
    }
  }
  // Placements: path points and model entries.
  for (uint32_t i = 0; i < l.placement_count; ++i) {
    const enemy_placement e = enm_decode_placement(d + l.placements + 32u * i);
    if (e.path_mode <= 1) {
      const uint32_t need = e.path_count ? e.path_count : 1;
      if (e.first_point > l.point_count || need > l.point_count - e.first_point) return refuse(file, "path point");
    } else if (e.path_mode == 2 && e.path_count >= l.path_set_count) {
      sys_log("enemy set: %s: placement %u: path set %u of %d: zero pose\n", file, i, e.path_count, l.path_set_count);
    }
    if (items > 0 && e.category <= cat_on && e.model_entry >= items && e.model_entry != 0xFF)
      return refuse(file, "model entry");
  }
  g_error = "";
  return true;
}

void clear_area() {
  g_area = area_block{};
  g_area.distance = -1;
  g_area.marker_index = -1;
  g_area.path_id = -1;
}

// The enemy-set file of a stage row.
std::string stage_file(int stage, bool demo) {
  const stage_def *s = stage_get_record(stage);
  return std::string(demo ? s->demo_type_pack : s->type_pack) + ".enm";
}

int g_trace = -1;

}  // namespace

int stage_trace_on() {
  if (g_trace < 0) g_trace = os_setting_int("HB_TRACE_STAGE", 0, 0, 1) != 0;
  return g_trace;
}

void stage_trace(const char *fmt, ...) {
  if (!stage_trace_on()) return;
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  sys_log("stage: %s\n", line);
}

area_block *actor_area() { return &g_area; }
void actor_set_boss_phase(int phase) { g_area.boss_phase = static_cast<uint8_t>(phase); }

stage_progress actor_stage_progress() {
  stage_progress p{};
  p.cur_area = g_area.area_marker;
  p.area_frame = campath_area_frames();
  p.cur_path = g_area.path_id;
  const float d = campath_distance() * 100.0f;
  p.marker_distance = std::isfinite(d) && d > 0 ? static_cast<int32_t>(d) : 0;
  if (p.marker_distance <= 200) p.marker_distance = 0;
  p.boss_down = g_area.boss_phase;
  return p;
}

// Loading ---------------------------------------------------------------------------------------

int enm_load_bytes(const char *file, const uint8_t *bytes, size_t size) {
  return enm_load_bytes_items(file, bytes, size, load_eset_item_count());
}

int enm_load_bytes_items(const char *file, const uint8_t *bytes, size_t size, int items) {
  g_l = layout{};
  g_area.data = nullptr;
  if (!bytes || size > enm_max_bytes) {
    refuse(file, "file size");
    return 0;
  }
  if (bytes != g_data) std::memmove(g_data, bytes, size);
  layout l;
  if (!check(file, g_data, size, l, items)) return 0;
  g_l = l;
  for (uint32_t i = 0; i < l.point_count; ++i) g_points[i] = enm_decode_path_point(g_data + l.points + 24u * i);
  for (uint32_t i = 0; i < l.placement_count; ++i) g_places[i] = enm_decode_placement(g_data + l.placements + 32u * i);
  g_area.data = g_data;
  return 1;
}

const char *enm_last_error() { return g_error; }

int enm_load_file(const char *file) {
  const std::string path = std::string(sys_get_data_dir()) + "/eset/" + file;
  g_l = layout{};
  g_area.data = nullptr;
  FILE *f = file_open(path.c_str(), "rb");
  if (!f) return 0;  // the file layer raised its fatal error
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  if (size < 0 || static_cast<unsigned long>(size) > enm_max_bytes) {
    file_close(f);
    refuse(file, "file size");
    fatal_halt(5, 1020, 4);
    return 0;
  }
  const size_t got = std::fread(g_data, 1, static_cast<size_t>(size), f);
  file_close(f);
  if (got != static_cast<size_t>(size) || !enm_load_bytes(file, g_data, got)) {
    if (got != static_cast<size_t>(size)) refuse(file, "file size");
    fatal_halt(5, 1020, 4);
    return 0;
  }
  return 1;
}

void enm_load_stage() {
  clear_area();
  const std::string file = stage_file(game_get_stage_id(), false);
  if (!enm_load_file(file.c_str()) || !stage_trace_on()) return;
  int bosses = 0;
  for (uint32_t i = 0; i < g_l.placement_count; ++i)
    if (actor_kind_is_boss(g_places[i].category, g_places[i].act_no)) ++bosses;
  stage_trace("set %s of stage %d: %u placements, %d of a boss", file.c_str(), game_get_stage_id(), g_l.placement_count,
              bosses);
}

void enm_load_stage_intro() {
  actor_reset_all();
  area_progress_reset();
  obj_unfreeze_all();
  clear_area();
  enm_load_file(stage_file(game_get_stage_id(), true).c_str());
}

void enm_load_attract() {
  actor_reset_all();
  clear_area();
  enm_load_file("R00_enemy.enm");
}

void actor_enemy_set_load() { enm_load_stage(); }

// Accessors -------------------------------------------------------------------------------------

const uint8_t *enm_data_get() { return g_area.data; }
size_t enm_data_size() { return g_area.data ? g_l.size : 0; }
uint32_t enm_path_point_count() { return g_area.data ? g_l.point_count : 0; }
uint32_t enm_placement_count() { return g_area.data ? g_l.placement_count : 0; }
int enm_path_count() { return g_area.data ? g_l.path_count : 0; }
int enm_path_set_count() { return g_area.data ? g_l.path_set_count : 0; }

const path_point *enm_path_points() { return g_area.data && g_l.point_count ? enm_path_point(0) : nullptr; }

const path_point *enm_path_point(uint32_t index) {
  return g_area.data && index < g_l.point_count ? &g_points[index] : nullptr;
}

const uint8_t *enm_placements() { return g_area.data ? g_data + g_l.placements : nullptr; }

const enemy_placement *enm_placement(uint32_t index) {
  return g_area.data && index < g_l.placement_count ? &g_places[index] : nullptr;
}

const uint8_t *enm_group_table(int path) {
  if (!g_area.data || path < 0 || path >= g_l.path_count || !g_l.group_table[path]) return nullptr;
  return g_data + g_l.group_table[path];
}
int enm_group_count(int path) { return enm_group_table(path) ? g_l.group_count[path] : 0; }

const uint8_t *enm_group(int path, int marker) {
  const uint8_t *t = enm_group_table(path);
  if (!t || marker < 0 || marker >= g_l.group_count[path]) return nullptr;
  return t + 4 + 8 * marker;
}

enm_group_record enm_group_entry_of(const uint8_t *g) {
  return g ? enm_group_record{u16(g, 2), u32(g, 4)} : enm_group_record{0, 0};
}

const enemy_placement *enm_group_entry(const uint8_t *group, int k) {
  const enm_group_record r = enm_group_entry_of(group);
  if (!group || k < 0 || k >= r.count) return nullptr;
  return enm_placement(r.first + static_cast<uint32_t>(k));
}

const float *enm_path_set(int index) {
  static float pose6[6];
  if (!g_area.data || index < 0 || index >= g_l.path_set_count) return nullptr;
  const size_t e = g_l.path_sets + u32(g_data, g_l.path_sets + 4 + 4u * static_cast<uint32_t>(index));
  for (int i = 0; i < 6; ++i) pose6[i] = f32(g_data, e + 4 + 4u * static_cast<uint32_t>(i));
  return pose6;
}

enemy_placement enm_decode_placement(const uint8_t *r) {
  enemy_placement e{};
  e.identity = r[0], e.id = r[1], e.model_entry = r[2], e.category = r[3], e.move = r[4], e.act_no = r[5];
  e.gp = r[6], e.byte7 = r[7], e.dir_flags = r[8], e.dir_flags_e = r[9];
  e.wait_value = u16(r, 10);
  e.delete_cond = r[12], e.byte13 = r[13], e.byte14 = r[14];
  e.visible_waiting = r[15], e.wait_type = r[16], e.keep_angles = r[17], e.path_mode = r[18];
  e.sure_shot = r[19], e.ground_flag = r[20], e.buka = r[21], e.byte22 = r[22], e.byte23 = r[23];
  e.duration = u16(r, 24);
  e.path_count = u16(r, 26);
  e.first_point = u32(r, 28);
  return e;
}

path_point enm_decode_path_point(const uint8_t *r) {
  path_point p{};
  std::memcpy(p.head, r, 6);
  p.ax = u16(r, 6), p.ay = u16(r, 8), p.az = u16(r, 10);
  p.x = f32(r, 12), p.y = f32(r, 16), p.z = f32(r, 20);
  return p;
}

// Area sync -------------------------------------------------------------------------------------

void actor_area_sync() {
  uint8_t marker7 = 0;
  int32_t distance = 0, advance = 0;
  const int has_marker = campath_next_marker(&marker7, &distance, &advance);
  g_area.arrived = g_area.distance != 0 && distance == 0 ? 1 : 0;
  g_area.distance = distance;
  g_area.advance = advance;
  if (has_marker) g_area.area_marker = marker7;
  const int16_t path = campath_path_id(), marker = campath_marker_index();
  g_area.players_playing = static_cast<int16_t>(player_count_playing());
  int16_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (!player_is_playing(i)) mask = static_cast<int16_t>(mask | (1 << i));
  g_area.not_playing_mask = mask;
  g_area.leader = static_cast<int16_t>(player_get_leader());
  ++g_area.frames_since_change;
  g_area.path_changed = g_area.marker_changed = 0;
  bool changed = false;
  if (path != g_area.path_id) {
    g_area.path_changed = g_area.marker_changed = 1;
    changed = true;
  } else if (marker != g_area.marker_index) {
    g_area.marker_changed = 1;
    changed = true;
  }
  if (!changed) {
    actor_cull();
    return;
  }
  g_area.frames_since_change = 0;
  ++g_area.change_count;
  g_area.path_id = path;
  g_area.marker_index = marker;
  stage_trace("area path %d marker %d area %d", path, marker, g_area.area_marker);
  diff_area_changed();
  area_progress_reset();
  actor_cull();
  if (has_marker) actor_group_spawn(path, marker, 0);
}

int actor_spawn_allowed(const enemy_placement *e) {
  if (!e) return 0;
  const int n = player_count_playing();
  switch (e->gp) {
    case 0: return 1;
    case 1: return n != 1;
    case 2: return n > 2;
    case 3: return n > 3;
    default: return 1;
  }
}

void actor_group_spawn(int path, int marker, int tag) {
  const uint8_t *group = enm_group(path, marker);
  if (!group) return;
  const enm_group_record g = enm_group_entry_of(group);
  int soldiers = 0, others = 0;
  for (int k = 0; k < g.count; ++k) {
    const enemy_placement *src = enm_group_entry(group, k);
    if (!src || !actor_spawn_allowed(src)) continue;
    const enemy_placement e = *src;
    actor *a = actor_alloc();
    if (!a) {
      stage_trace("spawn stopped: no free actor (path %d marker %d, %d of %d)", path, marker, k, g.count);
      return;
    }
    a->display = actor_create_objects(a, &e);
    if (a->model) {
      if (e.category == cat_er) obj_set_variation(a->model, soldiers++ & 3);
      else if (e.category == cat_pr || e.category == cat_nr || e.category == cat_gr)
        obj_set_variation(a->model, others++ & 3);
    }
    a->used = 1;
    a->display2 = nullptr;
    a->category = e.category;
    a->spawn_tag = static_cast<uint8_t>(tag);
    a->hit_points = 1;
    a->state = st_init;
    a->spawn_path_id = g_area.path_id;
    a->spawn_marker_index = g_area.marker_index;
    a->spawn_area = g_area.area_marker;
    actor_kill_class_set(a);
    if (e.category != cat_er && e.category != cat_ep && e.category != cat_eo && e.category != cat_i) a->score = 0;
    a->group_record = group;
    a->group_table = enm_group_table(path);
    a->path_points = e.path_mode <= 1 ? enm_path_point(e.first_point) : nullptr;
    a->placement = e;
    a->placement_ptr = &a->placement;
    a->path_set_entry = nullptr;
    a->wait_counter = a->point_counter = a->path_index = 0;
    a->work_ptr = a->work;
    a->work_size = actor_work_bytes;
    a->category_slot = -1;
    enemy_placement &c = a->placement;
    if (c.delete_cond == del_move_last && (c.path_mode != 0 || c.category != cat_er || c.path_count < 2))
      c.delete_cond = del_normal;
    if (c.category == cat_ep) c.delete_cond = del_now;
    actor_kind_install(a, c.act_no);
    actor_placement_pose(a);
    actor_pose_update(a);
    stage_trace("spawn slot %d id %d category %d row %d path %d marker %d", a->slot, c.id, c.category, c.act_no,
                path, marker);
    if (c.category == cat_ap) actor_walk_from(a);
  }
}

void actor_path_point_pose(const actor *a, int i, pose *out) {
  if (!out) return;
  *out = pose{};
  if (!a || i < 0) return;
  const path_point *p = enm_path_point(a->placement.first_point + static_cast<uint32_t>(i));
  if (!p) return;
  constexpr float k = 0.08791209f;
  *out = pose{{p->x, p->y, p->z}, {p->ax * k, p->ay * k, p->az * k}};
}

void actor_placement_pose(actor *a) {
  a->base = pose{};
  const enemy_placement &e = a->placement;
  if (e.path_mode <= 1) {
    actor_path_point_pose(a, 0, &a->base);
  } else if (e.path_mode == 2) {
    const float *s = enm_path_set(e.path_count);
    if (s) {
      a->path_set_entry = s;
      a->base = pose{{s[0], s[1], s[2]}, {s[3], s[4], s[5]}};
    } else {
      stage_trace("slot %d: path set %d missing: zero pose", a->slot, e.path_count);
    }
  }
  a->initial = a->base;
}

// Objects ---------------------------------------------------------------------------------------

namespace {
struct actor_block {
  actor *owner;
};

struct shadow_block {
  actor *owner;
  model_object *model;
  float scale;
  uint8_t hidden, probe;
};

shadow_block *shadow_of(display_object *d) { return d ? dlist_work_as<shadow_block, 1>(d->work) : nullptr; }

display_object *new_object(actor *a, dlist_update_fn update, dlist_draw_fn draw) {
  display_object *d = dlist_create_object(update, nullptr, draw);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(1);
  if (auto *w = dlist_work_as<actor_block, 1>(d->work)) w->owner = a;
  d->model = mdl_no_model;
  return d;
}

bool is_soldier(int c) { return c == cat_er || c == cat_pr || c == cat_nr || c == cat_gr; }
bool is_vehicle(int c) { return c == cat_eo || c == cat_po || c == cat_no || c == cat_go; }

int32_t shadow_update(display_object *d) {
  shadow_block *w = shadow_of(d);
  if (!w || !w->owner) return 0;
  actor *a = w->owner;
  if (a->deleted || (a->state != st_main && a->state != st_dead)) {
    d->flags &= ~dobj_active;
    return 0;
  }
  d->flags |= dobj_active;
  const float lift = game_get_stage_id() == 6 ? 0.15f : 0.05f;
  ground_hit g{};
  if (w->probe && hit_ground_probe(a->world_pos.x, a->world_pos.y, a->world_pos.z, a->display, &g)) {
    d->position = {a->world_pos.x, g.height + lift, a->world_pos.z};
    d->rotation = {g.slope[0], 0.0f, g.slope[1]};
  } else {
    d->position = {a->world_pos.x, a->world_pos.y + lift, a->world_pos.z};
    d->rotation = {a->slope[0], 0.0f, a->slope[1]};
  }
  return 0;
}

void shadow_draw(display_object *d) {
  shadow_block *w = shadow_of(d);
  if (!w || w->hidden) return;
  matrix44 r, t, s;
  xf_rotation_ypr(&r, d->rotation.y, d->rotation.x, d->rotation.z);
  xf_translation(&t, d->position.x, d->position.y, d->position.z);
  xf_multiply(&d->world, &r, &t);
  if (w->scale != 1.0f) {
    xf_identity(&s);
    s.m[0][0] = w->scale;
    s.m[2][2] = w->scale;
    const matrix44 rt = d->world;
    xf_multiply(&d->world, &s, &rt);
  }
  dlist_draw_matrix_model(d);
}
}  // namespace

void actor_draw(display_object *d) {
  auto *w = d ? dlist_work_as<actor_block, 1>(d->work) : nullptr;
  actor *a = w ? w->owner : nullptr;
  if (a && a->model) {
    if (a->draw_mode == 0) obj_draw(a->model);
    else if (a->draw_mode >= 1 && a->draw_mode <= 3) obj_draw_tinted(a->model, 255, 255, 255, 255);
    return;
  }
  dlist_draw_model(d);
}

display_object *actor_create_objects(actor *a, const enemy_placement *e) {
  if (!a || !e || e->category > cat_on) return nullptr;
  const int c = e->category;
  display_object *d = nullptr;
  if (is_soldier(c)) {
    d = new_object(a, nullptr, actor_draw);
    if (!d) return nullptr;
    d->bias = 1.5f;
    d->hit.bounding_radius = 1.5f;
    d->hit.hittable = 1;  // no collision mesh: shots test the hit shapes its model adds each frame
    dlist_set_list(d, dlist_id_no_fog);
    a->model = load_eset_create_object(e->model_entry);
    if (a->model) {
      obj_spawn_joint_followers(a->model);
      obj_set_random_variation(a->model);
    }
    a->display = d;
    actor_shadow_create(a);
    if (c != cat_er && a->model) obj_disable_joint_hits(a->model);
  } else if (c == cat_ep) {
    d = new_object(a, nullptr, actor_draw);
    if (d) d->bias = 1.5f, d->hit.bounding_radius = 1.5f;
  } else if (is_vehicle(c)) {
    d = new_object(a, nullptr, actor_draw);
    if (!d) return nullptr;
    d->bias = 15.0f;
    d->hit.bounding_radius = 15.0f;
    dlist_set_list(d, dlist_id_no_fog);
    const model_handle m = load_eset_model_id(e->model_entry);
    if (m != static_cast<model_handle>(-1) && static_cast<int32_t>(m) >= 0) {
      d->model = m;
      hit_bind_mesh(d, m);
      if (c == cat_eo) hit_set_volume_mode(d, 1);
    } else {
      a->model = load_eset_create_object(e->model_entry);
      if (a->model) {
        obj_disable_joint_hits(a->model);
        obj_spawn_joint_followers(a->model);
      }
    }
  } else if (c == cat_i) {
    d = new_object(a, nullptr, nullptr);
    const model_handle m = load_eset_model_id(e->model_entry);
    if (d && m != static_cast<model_handle>(-1)) d->model = m;
  } else {  // "ef", "ap", "o ", "off", "on"
    const model_handle m = load_eset_model_id(e->model_entry);
    const bool drawn = m != static_cast<model_handle>(-1) && static_cast<int32_t>(m) >= 0;
    d = new_object(a, nullptr, drawn ? dlist_draw_model : nullptr);
    if (d && drawn) d->model = m;
  }
  return d;
}

// Shadow ----------------------------------------------------------------------------------------

void actor_shadow_create(actor *a) {
  if (!a) return;
  display_object *d = dlist_create_object(shadow_update, nullptr, shadow_draw);
  if (!d) return;
  d->work = dlist_alloc_work(1);
  shadow_block *w = shadow_of(d);
  if (!w) {
    dlist_free_object(d);
    return;
  }
  dlist_set_list(d, dlist_id_effects);
  d->model = mdl_find_model("CMN", "ZL_HSHADOW");
  d->bias = 10.0f;
  d->lod[0].distance = 100.0f;
  w->owner = a;
  w->model = a->model;
  w->scale = 1.0f;
  d->flags &= ~dobj_active;
  a->shadow = d;
}

void actor_shadow_set_scale(actor *a, float scale) {
  if (shadow_block *w = a ? shadow_of(a->shadow) : nullptr) w->scale = scale;
}
void actor_shadow_hide(actor *a) {
  if (shadow_block *w = a ? shadow_of(a->shadow) : nullptr) w->hidden = 1;
}
void actor_shadow_show(actor *a) {
  if (shadow_block *w = a ? shadow_of(a->shadow) : nullptr) w->hidden = 0;
}
void actor_shadow_probe_on(actor *a) {
  if (shadow_block *w = a ? shadow_of(a->shadow) : nullptr) w->probe = 1;
}
void actor_shadow_release(actor *a) {
  if (shadow_block *w = a ? shadow_of(a->shadow) : nullptr) w->owner = nullptr;
}

// Cull ------------------------------------------------------------------------------------------

void actor_cull() {
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    actor *a = &pool[i];
    if (!a->used) continue;
    if (a->delete_request) {
      stage_trace("cull slot %d: delete request", a->slot);
      actor_delete_tree(a);
      continue;
    }
    if (a->leader) continue;
    const bool moved = g_area.path_id != a->spawn_path_id || g_area.marker_index != a->spawn_marker_index;
    bool release = false;
    switch (a->placement.delete_cond) {
      case del_normal:
        if (moved) {
          const vec3 p = a->base.pos;
          release = gfx_world_to_screen(0, &p, nullptr, nullptr) == 0;
        }
        break;
      case del_now:
        if (a->state == st_delete) actor_hide(a);
        [[fallthrough]];
      case del_next:
        if (a->category == cat_er) {
          if (moved && ++a->cull_counter > 60) release = true;
        } else {
          release = moved;
        }
        break;
      case del_notdel: break;
      case del_next_arr:
      case del_move_last: release = g_area.distance == 0 && moved; break;
      case del_path_end: release = a->path_index >= static_cast<int>(a->placement.path_count) - 1; break;
      default: break;
    }
    if (!release && (a->state == st_init || a->state == st_wait) && moved) {
      if (a->placement.wait_type == 11) release = true;
      if (is_vehicle(a->category) && a->placement.act_no == 18) release = true;
    }
    if (release) {
      stage_trace("cull slot %d id %d condition %d", a->slot, a->placement.id, a->placement.delete_cond);
      actor_delete_tree(a);
    }
  }
}

// Directions ------------------------------------------------------------------------------------

namespace {
int pick4(int flags) {
  if (!(flags & 15)) return 0;
  const int start = crt_rand() % 4;
  for (int k = 0; k < 4; ++k) {
    const int bit = (start + k) & 3;
    if (flags & (1 << bit)) return 1 << bit;
  }
  return 0;
}
}  // namespace

int actor_pick_down_dirs(const actor *a) {
  if (!a) return 0;
  const int plain = pick4(a->placement.dir_flags & 15);
  const int f = pick4(a->placement.dir_flags >> 4);
  const int e = pick4(a->placement.dir_flags_e & 15);
  return plain | f << 4 | e << 8;
}

int actor_pick_down_e(const actor *a) {
  const int v = actor_pick_down_dirs(a) & 15;
  return v ? v : -1;
}

int actor_pick_down_f(const actor *a) {
  const int v = actor_pick_down_dirs(a) & 0xF0;
  return v ? v : -1;
}
