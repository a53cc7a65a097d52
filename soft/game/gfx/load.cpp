// Data loading: the arena, the loaded tables, the five validating readers and the step machines.
#include "gfx/load.h"

#include "core/fatal.h"
#include "core/file_table.h"
#include "core/ini.h"
#include "core/log.h"
#include "gfx/display.h"
#include "gfx/load_local.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/stage_table.h"

#include <bit>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "loaded floats are read in place");

namespace {

alignas(16) uint8_t g_arena[load_arena_bytes];
size_t g_arena_used = 0;
alignas(16) uint8_t g_set_buffer[load_set_buffer_bytes];
size_t g_set_size = 0;

joint_channel g_channels[load_max_channels];
anime_type g_anime[load_max_anime_types];
model_type g_types[load_max_model_types];
joint_def g_defs[load_max_joint_defs];
motion_data g_motions[load_max_motions];
int g_channel_count, g_anime_count, g_type_count, g_def_count, g_motion_count;

struct loader_state {
  int16_t step, sub_step, item, parser_step, read_state;
  char motion_file[256];
  // read in progress
  FILE *stream;
  int slot;
  uint8_t *dest;
  size_t length;
  // motion parser
  size_t block_offset;
  int motions_total, motions_done, first_motion;
  int pack_index, pack_total;
  int frames;
  bool failed;
  // enemy sets
  int16_t eset_step;
  int eset_set_count, eset_current, eset_item;
};
loader_state g_ls;

// ---- bounds-checked view of one file -----------------------------------------------------------
struct file_view {
  const char *file;
  const uint8_t *d;
  size_t n;

  bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
  uint32_t u32(size_t off) const { return static_cast<uint32_t>(d[off] | d[off + 1] << 8 | d[off + 2] << 16) | static_cast<uint32_t>(d[off + 3]) << 24; }
  int16_t i16(size_t off) const { return static_cast<int16_t>(d[off] | d[off + 1] << 8); }
  int8_t i8(size_t off) const { return static_cast<int8_t>(d[off]); }
  float f32(size_t off) const {
    float f;
    std::memcpy(&f, d + off, 4);
    return f;
  }
  vec3 v3(size_t off) const { return {f32(off), f32(off + 4), f32(off + 8)}; }
  // A NUL-terminated name starting at off inside the file, or null.
  const char *name(size_t off) const {
    if (off >= n || !std::memchr(d + off, 0, n - off)) return nullptr;
    return reinterpret_cast<const char *>(d + off);
  }
};

int bad(const file_view &v, const char *field) {
  sys_log("load: invalid file %s: %s\n", v.file, field);
  fatal_halt(5, 1020, 4);
  g_ls.failed = true;
  return 0;
}

void *arena_alloc(size_t size, size_t align) {
  size_t at = (g_arena_used + align - 1) & ~(align - 1);
  if (at > load_arena_bytes || size > load_arena_bytes - at) return nullptr;
  g_arena_used = at + size;
  return g_arena + at;
}
template <class T> T *arena_array(size_t n) { return static_cast<T *>(arena_alloc(sizeof(T) * (n ? n : 1), alignof(T))); }

std::string data_path(const char *dir, const char *name) {
  return std::string(sys_get_data_dir()) + "\\" + dir + "\\" + name;
}

}  // namespace

// ---- tables and look-ups -----------------------------------------------------------------------
void load_reset_tables() {
  std::memset(g_channels, 0, sizeof g_channels);
  std::memset(static_cast<void *>(g_anime), 0, sizeof g_anime);
  std::memset(static_cast<void *>(g_types), 0, sizeof g_types);
  std::memset(static_cast<void *>(g_defs), 0, sizeof g_defs);
  std::memset(static_cast<void *>(g_motions), 0, sizeof g_motions);
  g_channel_count = g_anime_count = g_type_count = g_def_count = g_motion_count = 0;
  g_arena_used = 0;
  g_set_size = 0;
  g_ls = loader_state{};
}

uint8_t *load_arena_copy(const void *data, size_t size) {
  auto *p = static_cast<uint8_t *>(arena_alloc((size + 3) & ~size_t{3}, 4));
  if (p && size) std::memcpy(p, data, size);
  return p;
}
size_t load_arena_used() { return g_arena_used; }
int load_failed() { return g_ls.failed ? 1 : 0; }
int load_frames_taken() { return g_ls.frames; }

model_type *model_type_find(const char *name) {
  if (!name) return nullptr;
  for (int i = 0; i < g_type_count; i++)
    if (g_types[i].name && std::strcmp(g_types[i].name, name) == 0) return &g_types[i];
  return nullptr;
}
anime_type *anime_type_find(const char *name) {
  if (!name) return nullptr;
  for (int i = 0; i < g_anime_count; i++)
    if (std::strcmp(g_anime[i].name, name) == 0) return &g_anime[i];
  return nullptr;
}
motion_data *motion_find_in(const anime_type *type, const char *name) {
  if (!type || !name) return nullptr;
  for (int i = 0; i < g_motion_count; i++)
    if (g_motions[i].type == type && g_motions[i].name && std::strcmp(g_motions[i].name, name) == 0) return &g_motions[i];
  return nullptr;
}
int model_type_count() { return g_type_count; }
model_type *model_type_get(int i) { return i >= 0 && i < g_type_count ? &g_types[i] : nullptr; }
int anime_type_count() { return g_anime_count; }
anime_type *anime_type_get(int i) { return i >= 0 && i < g_anime_count ? &g_anime[i] : nullptr; }
int motion_data_count() { return g_motion_count; }
motion_data *motion_data_get(int i) { return i >= 0 && i < g_motion_count ? &g_motions[i] : nullptr; }

// ---- eset_pack.bin -----------------------------------------------------------------------------
namespace {
file_view g_eset{"eset_pack.bin", g_set_buffer, 0};

const char *eset_set_name(const file_view &v, int i) {
  const size_t e = 4 + 16 * static_cast<size_t>(i);
  return v.name(v.u32(v.u32(e + 8)));
}
uint32_t eset_items(const file_view &v, int i) { return v.u32(4 + 16 * static_cast<size_t>(i)); }
const char *eset_item(const file_view &v, int set, int k) {
  const size_t e = 4 + 16 * static_cast<size_t>(set);
  return v.name(v.u32(v.u32(e + 12) + 4 * static_cast<size_t>(k)));
}
}  // namespace

int load_parse_eset_pack(const char *file, const uint8_t *data, size_t size) {
  const file_view v{file, data, size};
  if (!v.has(0, 4)) return bad(v, "set count");
  const uint32_t n = v.u32(0);
  if (n > (size - 4) / 16) return bad(v, "set count");
  for (uint32_t i = 0; i < n; i++) {
    const size_t e = 4 + 16 * static_cast<size_t>(i);
    const uint32_t m = v.u32(e), cell = v.u32(e + 8), items = v.u32(e + 12);
    if (!v.has(cell, 4) || !v.name(v.u32(cell))) return bad(v, "set name");
    if (m > size / 4 || !v.has(items, 4 * static_cast<size_t>(m))) return bad(v, "item table");
    for (uint32_t k = 0; k < m; k++)
      if (!v.name(v.u32(items + 4 * static_cast<size_t>(k)))) return bad(v, "item name");
  }
  return 1;
}

int load_eset_set_count() { return g_set_size >= 4 ? static_cast<int>(g_eset.u32(0)) : 0; }
const char *load_eset_set_name(int n) { return n >= 0 && n < load_eset_set_count() ? eset_set_name(g_eset, n) : nullptr; }
int load_eset_item_count() {
  return g_ls.eset_current >= 0 && g_ls.eset_current < load_eset_set_count() ? static_cast<int>(eset_items(g_eset, g_ls.eset_current)) : 0;
}
const char *load_eset_item_name(int n) {
  if (n < 0 || n >= load_eset_item_count()) return nullptr;
  return eset_item(g_eset, g_ls.eset_current, n);
}

// ---- typepack.bin ------------------------------------------------------------------------------
int load_parse_typepack(const char *file, const uint8_t *data, size_t size) {
  const file_view v{file, data, size};
  if (!v.has(0, 4)) return bad(v, "group count");
  const uint32_t n = v.u32(0);
  if (n > (size - 4) / 12) return bad(v, "group count");
  for (uint32_t i = 0; i < n; i++) {
    const size_t e = 4 + 12 * static_cast<size_t>(i);
    const uint32_t c = v.u32(e), names = v.u32(e + 8);
    if (!v.name(v.u32(e + 4))) return bad(v, "group name");
    if (c > size / 4 || !v.has(names, 4 * static_cast<size_t>(c))) return bad(v, "type table");
    for (uint32_t k = 0; k < c; k++)
      if (!v.name(v.u32(names + 4 * static_cast<size_t>(k)))) return bad(v, "type name");
  }
  return 1;
}

// ---- anime_type.bin ----------------------------------------------------------------------------
int load_parse_anime_types(const char *file, const uint8_t *data, size_t size) {
  const file_view v{file, data, size};
  if (!v.has(0, 6)) return bad(v, "type count");
  const int n = v.i16(4);
  if (n < 0 || n > load_max_anime_types - g_anime_count) return bad(v, "type count");
  size_t off = 6;
  int channels = 0;
  struct block {
    int j, k;
    size_t at;
  } blocks[load_max_anime_types];
  for (int i = 0; i < n; i++) {
    if (!v.has(off, 4)) return bad(v, "type block");
    const int j = v.i16(off), k = v.i16(off + 2);
    if (j < 1 || k < 0) return bad(v, "joint or mask count");
    const size_t len = 2 * static_cast<size_t>(j) * (4 + static_cast<size_t>(k));
    if (!v.has(off + 4, len)) return bad(v, "type block");
    const size_t t = off + 4;
    for (int q = 0; q < j; q++) {
      const int d = v.i16(t + 2 * q), before = q ? v.i16(t + 2 * (q - 1)) : -1;
      if (d < 0 || d > load_max_depth || d > before + 1) return bad(v, "depth");
      for (int m = 0; m < 3 + k; m++)
        if (v.i16(t + 2 * static_cast<size_t>(j) * (1 + m) + 2 * q) >= j) return bad(v, m < 3 ? "mirror table" : "mask");
    }
    blocks[i] = {j, k, t};
    channels += j;
    off = t + len;
  }
  if (channels > load_max_channels - g_channel_count) return bad(v, "joint count");
  // Strings: type names, joint names, mask names.
  const char *type_names[load_max_anime_types];
  for (int i = 0; i < n; i++) {
    if (!(type_names[i] = v.name(off))) return bad(v, "type name");
    off += std::strlen(type_names[i]) + 1;
  }
  const int first_channel = g_channel_count;
  int ch = first_channel;
  for (int i = 0; i < n; i++)
    for (int q = 0; q < blocks[i].j; q++, ch++) {
      const char *nm = v.name(off);
      if (!nm) return bad(v, "joint name");
      g_channels[ch] = {nm, static_cast<int16_t>(ch), v.i16(blocks[i].at + 2 * q)};
      off += std::strlen(nm) + 1;
    }
  ch = first_channel;
  for (int i = 0; i < n; i++) {
    anime_type &a = g_anime[g_anime_count + i];
    const block &b = blocks[i];
    a = anime_type{};
    a.name = type_names[i];
    a.index = static_cast<int16_t>(g_anime_count + i);
    a.joint_count = static_cast<int16_t>(b.j);
    a.mask_count = static_cast<int16_t>(b.k);
    a.depth.p = data + b.at;
    for (int m = 0; m < 3; m++) a.mirror[m].p = data + b.at + 2 * static_cast<size_t>(b.j) * (1 + m);
    a.masks.p = b.k ? data + b.at + 2 * static_cast<size_t>(b.j) * 4 : nullptr;
    a.mask_names = arena_array<const char *>(static_cast<size_t>(b.k));
    if (!a.mask_names) return bad(v, "arena");
    for (int m = 0; m < b.k; m++) {
      const char *nm = v.name(off);
      if (!nm) return bad(v, "mask name");
      a.mask_names[m] = nm;
      off += std::strlen(nm) + 1;
    }
    a.first_channel = &g_channels[ch];
    ch += b.j;
  }
  g_channel_count = ch;
  g_anime_count += n;
  return 1;
}

// ---- motion data -------------------------------------------------------------------------------
namespace {
struct motion_parse {
  file_view v;
  size_t off;
  int total, done, first;
};

int motion_begin(motion_parse &p) {
  if (!p.v.has(0, 8)) return bad(p.v, "motion count");
  p.total = p.v.i16(4);
  if (p.total < 0 || p.total > load_max_motions - g_motion_count) return bad(p.v, "motion count");
  p.off = 8;
  p.done = 0;
  p.first = g_motion_count;
  return 1;
}

int motion_block(motion_parse &p) {
  const file_view &v = p.v;
  const size_t h = p.off;
  if (!v.has(h, 28)) return bad(v, "motion header");
  const int type = v.i16(h + 2), j = v.i16(h + 4), f = v.i16(h + 6), w = v.i16(h + 8), pt = v.i16(h + 14);
  const int rate = v.i16(h + 18), flags = v.i16(h + 20), nt = v.i16(h + 22), g = v.i16(h + 26);
  if (type < 0 || type >= g_anime_count) return bad(v, "motion type");
  anime_type &a = g_anime[type];
  if (j != a.joint_count) return bad(v, "joint count");
  if (f < 1 || f > load_max_key_frames) return bad(v, "key frames");
  if (pt < 0 || nt < 0 || g < 0) return bad(v, "track count");
  if (w != 1 + 3 * pt + 3 * j + 6 * nt) return bad(v, "words per key frame");
  const size_t tables = h + 28;
  if (!v.has(tables, 4 * static_cast<size_t>(j) + 4 * static_cast<size_t>(nt))) return bad(v, "track tables");
  for (int q = 0; q < j; q++) {
    if (v.i16(tables + 2 * q) >= j) return bad(v, "rotation track");
    if (v.i16(tables + 2 * j + 2 * q) >= pt) return bad(v, "position track");
  }
  for (int q = 0; q < nt; q++)
    if (v.i16(tables + 4 * j + 2 * nt + 2 * q) >= j) return bad(v, "null joint");
  const size_t keys = tables + 4 * static_cast<size_t>(j) + 4 * static_cast<size_t>(nt) + static_cast<size_t>(g);
  const size_t key_bytes = 4 * static_cast<size_t>(f) * static_cast<size_t>(w);
  if (!v.has(keys, key_bytes)) return bad(v, "key frames");
  motion_data &m = g_motions[g_motion_count];
  m = motion_data{};
  m.type = &a;
  m.index = static_cast<int16_t>(g_motion_count);
  m.type_index = a.motions++;
  m.kept[0] = v.i16(h + 12);
  m.kept[1] = v.i16(h + 16);
  m.kept[2] = v.i16(h + 10);
  m.pos_tracks = static_cast<int16_t>(pt);
  m.joints = static_cast<int16_t>(j);
  m.rate = static_cast<int16_t>(rate);
  m.flags = static_cast<int16_t>(flags);
  m.frames = static_cast<int16_t>(f);
  m.words = static_cast<int16_t>(w);
  m.null_tracks = static_cast<int16_t>(nt);
  const int base = static_cast<int>(static_cast<float>(rate) * 0.016666668f * 16.0f);
  m.base_step = static_cast<int16_t>(base > 0 ? base : 0);
  m.rot_track.p = v.d + tables;
  m.pos_track.p = v.d + tables + 2 * j;
  m.null_ids.p = nt ? v.d + tables + 4 * j : nullptr;
  m.null_joints.p = nt ? v.d + tables + 4 * j + 2 * nt : nullptr;
  m.keys = v.d + keys;
  g_motion_count++;
  p.done++;
  p.off = keys + key_bytes;
  return 1;
}

// A file that failed leaves no motions behind.
int motion_rollback(motion_parse &p) {
  while (g_motion_count > p.first) g_motions[--g_motion_count].type->motions--;
  return 0;
}

int motion_names(motion_parse &p) {
  for (int i = 0; i < p.total; i++) {
    const char *nm = p.v.name(p.off);
    if (!nm) return bad(p.v, "motion name"), motion_rollback(p);
    g_motions[p.first + i].name = nm;
    p.off += std::strlen(nm) + 1;
  }
  return 1;
}
}  // namespace

int load_parse_motions(const char *file, const uint8_t *data, size_t size) {
  motion_parse p{{file, data, size}, 0, 0, 0, 0};
  if (!motion_begin(p)) return 0;
  while (p.done < p.total)
    if (!motion_block(p)) return motion_rollback(p);
  return motion_names(p);
}

// ---- model type file ---------------------------------------------------------------------------
int load_parse_model_type(const char *file, const uint8_t *data, size_t size) {
  const file_view v{file, data, size};
  if (!v.has(0, 28)) return bad(v, "header");
  const char *anime_name = v.name(v.u32(0));
  if (!anime_name) return bad(v, "motion type name");
  anime_type *a = anime_type_find(anime_name);
  if (!a) return bad(v, "motion type");
  const int j = v.i8(4), na = v.i8(5), l = v.i16(6), nn = v.i16(8), nh = v.i16(10);
  if (j != a->joint_count) return bad(v, "joint count");
  if (l < 1 || l > 5) return bad(v, "level count");
  if (na < 0 || nn < 0 || nh < 0) return bad(v, "table count");
  if (g_type_count >= load_max_model_types) return bad(v, "model type table");
  if (l * j > load_max_joint_defs - g_def_count) return bad(v, "joint table");
  const uint32_t lt = v.u32(12), at = v.u32(16), nt = v.u32(20), ht = v.u32(24);
  if (!v.has(lt, 20 * static_cast<size_t>(l))) return bad(v, "level table");
  if (!v.has(at, 40 * static_cast<size_t>(na))) return bad(v, "attachment table");
  if (!v.has(nt, 32 * static_cast<size_t>(nn))) return bad(v, "null table");
  if (!v.has(ht, 40 * static_cast<size_t>(nh))) return bad(v, "hit-part table");

  auto *f = arena_array<model_type_file>(1);
  auto *levels = arena_array<mt_level>(static_cast<size_t>(l));
  auto *joints = arena_array<mt_joint_entry>(static_cast<size_t>(l) * static_cast<size_t>(j));
  auto *atts = arena_array<mt_attachment>(static_cast<size_t>(na));
  auto *nulls = arena_array<mt_null>(static_cast<size_t>(nn));
  auto *hits = arena_array<mt_hit_part>(static_cast<size_t>(nh));
  if (!f || !levels || !joints || !atts || !nulls || !hits) return bad(v, "arena");
  auto optional_name = [&](uint32_t off, const char **out) {
    if (off == 0) return *out = nullptr, true;
    return (*out = v.name(off)) != nullptr;
  };
  for (int i = 0; i < l; i++) {
    const size_t e = lt + 20 * static_cast<size_t>(i);
    mt_level &lv = levels[i];
    if (!(lv.pack = v.name(v.u32(e)))) return bad(v, "level pack name");
    if (!optional_name(v.u32(e + 4), &lv.body_name)) return bad(v, "body model name");
    lv.body = lv.body_name ? mdl_find_model(lv.pack, lv.body_name) : static_cast<model_handle>(-1);
    const uint32_t jt = v.u32(e + 16);
    if (!v.has(jt, 20 * static_cast<size_t>(j))) return bad(v, "level joint table");
    lv.joints = joints + static_cast<size_t>(i) * j;
    for (int q = 0; q < j; q++) {
      const size_t je = jt + 20 * static_cast<size_t>(q);
      mt_joint_entry &je_out = lv.joints[q];
      if (!optional_name(v.u32(je), &je_out.model_name)) return bad(v, "joint model name");
      je_out.model = je_out.model_name ? mdl_find_model(lv.pack, je_out.model_name) : static_cast<model_handle>(-1);
      je_out.rest = v.v3(je + 8);
    }
  }
  model_type &t = g_types[g_type_count];
  t = model_type{};
  for (int i = 0; i < na; i++) {
    const size_t e = at + 40 * static_cast<size_t>(i);
    mt_attachment &m = atts[i];
    if (!(m.pack = v.name(v.u32(e))) || !(m.model_name = v.name(v.u32(e + 4)))) return bad(v, "attachment name");
    const uint8_t mask = v.d[e + 8];
    m.level_mask = mask == 0 || mask == 255 ? 1 : mask;
    m.joint = v.i8(e + 9);
    if (m.joint >= j) return bad(v, "attachment joint");
    m.code = v.i16(e + 10);
    m.model = mdl_find_model(m.pack, m.model_name);
    m.position = v.v3(e + 16);
    m.rotation = v.v3(e + 28);
    if (m.code >= 20 && m.code < 70) {
      const int g = m.code / 10 - 2, k = m.code % 10;
      t.variation_mask |= static_cast<uint8_t>(1u << g);
      for (int b = 0; b < 5; b++)
        if (m.level_mask & (1u << b)) t.attachment_masks[g][b] |= static_cast<int16_t>(1 << k);
    }
  }
  for (int i = 0; i < nn; i++) {
    const size_t e = nt + 32 * static_cast<size_t>(i);
    if (!(nulls[i].name = v.name(v.u32(e)))) return bad(v, "null name");
    nulls[i].position = v.v3(e + 4);
    nulls[i].rotation = v.v3(e + 16);
    nulls[i].joint = static_cast<int32_t>(v.u32(e + 28));
  }
  for (int i = 0; i < nh; i++) {
    const size_t e = ht + 40 * static_cast<size_t>(i);
    hits[i].position = v.v3(e);
    hits[i].rotation = v.v3(e + 12);
    hits[i].size = v.v3(e + 24);
    hits[i].joint = v.i8(e + 36);
    hits[i].shape = v.d[e + 37];
    hits[i].surface_kind = v.i16(e + 38);
  }
  *f = {anime_name, static_cast<int8_t>(j), static_cast<int8_t>(na), static_cast<int16_t>(l), static_cast<int16_t>(nn),
        static_cast<int16_t>(nh), levels, atts, nulls, hits};
  t.level_count = static_cast<int16_t>(l);
  t.joint_count = static_cast<int16_t>(j);
  t.index = static_cast<int16_t>(g_type_count);
  t.type_index = a->model_types++;
  t.joints = &g_defs[g_def_count];
  t.anime = a;
  t.file = f;
  t.name = levels[0].pack;
  for (int i = 0; i < l; i++)
    for (int q = 0; q < j; q++) {
      joint_def &d = t.joints[i * j + q];
      d.model = levels[i].joints[q].model;
      d.channel = &a->first_channel[q];
      d.depth = d.channel->depth;
      d.entry = &levels[i].joints[q];
    }
  g_def_count += l * j;
  g_type_count++;
  return 1;
}

// ---- reading files -----------------------------------------------------------------------------
namespace {
enum read_target { into_arena, into_set_buffer };

// One step of reading a whole file: 0 busy, 1 done (g_ls.dest, g_ls.length), -1 failed (fatal raised).
int read_step(const char *dir, const char *name, read_target target) {
  if (g_ls.read_state == 0) {
    const char *root = sys_get_data_dir();
    if (std::strlen(root) + std::strlen(dir) + std::strlen(name) + 10 > static_cast<size_t>(load_path_limit)) {
      sys_log("load: path too long for %s\n", name);
      fatal_halt(5, 1000, 0);
      return -1;
    }
    const std::string path = data_path(dir, name);
    g_ls.stream = file_open(path.c_str(), "rb");
    if (!g_ls.stream) {
      sys_log("load: cannot open %s\n", path.c_str());
      return -1;  // file_open raised the fatal
    }
    const int64_t len = file_get_length(g_ls.stream);
    g_ls.length = len > 0 ? static_cast<size_t>(len) : 0;
    if (target == into_set_buffer) {
      if (g_ls.length > load_set_buffer_bytes) {
        file_close(g_ls.stream);
        return bad(file_view{name, nullptr, 0}, "size"), -1;
      }
      g_ls.dest = g_set_buffer;
    } else {
      g_ls.dest = static_cast<uint8_t *>(arena_alloc((g_ls.length + 3) & ~size_t{3}, 4));
      if (!g_ls.dest) {
        file_close(g_ls.stream);
        return bad(file_view{name, nullptr, 0}, "arena"), -1;
      }
    }
    if (g_ls.length == 0) {
      file_close(g_ls.stream);
      return 1;
    }
    g_ls.slot = file_read_async(g_ls.dest, 1, g_ls.length, g_ls.stream);
    if (g_ls.slot < 0) {
      file_close(g_ls.stream);
      sys_log("load: cannot read %s\n", name);
      fatal_halt(5, 1000, 0);
      return -1;
    }
    g_ls.read_state = 1;
    return 0;
  }
  const int r = file_poll_read(g_ls.slot);
  if (r == 0) return 0;
  file_close(g_ls.stream);
  g_ls.stream = nullptr;
  g_ls.read_state = 0;
  if (r < 0) {
    sys_log("load: read failed: %s\n", name);
    fatal_halt(5, 1000, 0);
    return -1;
  }
  return 1;
}

int fail() {
  g_ls.failed = true;
  return 0;
}

// Reads eset_pack.bin into the set buffer and checks it: 0 busy, 1 done, -1 failed.
int eset_pack_step() {
  const int r = read_step("eset", "eset_pack.bin", into_set_buffer);
  if (r <= 0) return r;
  g_set_size = g_ls.length;
  g_eset = {"eset_pack.bin", g_set_buffer, g_set_size};
  if (!load_parse_eset_pack("eset_pack.bin", g_set_buffer, g_set_size)) {
    g_set_size = 0;
    g_eset.n = 0;
    return -1;
  }
  return 1;
}

// The motion data parser: one call per frame; 1 when the file is done.
int motion_file_step() {
  static motion_parse p;
  switch (g_ls.parser_step) {
    case 0:
      g_ls.read_state = 0;
      g_ls.parser_step = 1;
      [[fallthrough]];
    case 1: {
      const int r = read_step("anime", g_ls.motion_file, into_arena);
      if (r < 0) return fail();
      if (r == 0) return 0;
      p = motion_parse{{g_ls.motion_file, g_ls.dest, g_ls.length}, 0, 0, 0, 0};
      g_ls.parser_step = 2;
      return 0;
    }
    case 2:
      if (!motion_begin(p)) return fail();
      g_ls.parser_step = p.total <= 0 ? 4 : 3;
      if (p.total > 0) return 0;
      [[fallthrough]];
    case 4:
      if (!motion_names(p)) return fail();
      g_ls.parser_step = 0;
      return 1;
    case 3:
      if (!motion_block(p)) return motion_rollback(p), fail();
      if (p.done >= p.total) g_ls.parser_step = 4;
      return 0;
    default:
      return fail();
  }
}

// The model type parser for one file: 1 when done.
int model_type_file_step(const char *file) {
  if (g_ls.parser_step == 0) {
    g_ls.read_state = 0;
    g_ls.parser_step = 1;
  }
  const int r = read_step("model", file, into_arena);
  if (r < 0) return fail();
  if (r == 0) return 0;
  g_ls.parser_step = 0;
  return load_parse_model_type(file, g_ls.dest, g_ls.length) ? 1 : fail();
}

bool resident_pack(const char *name) {
  static const char *const k[] = {"DEMOMASTER01", "PLAYER01", "ENEMY00", "ENEMY01", "ENEMY02", "ENEMY03", "ENEMY04", "EC01"};
  for (const char *r : k)
    if (std::strcmp(r, name) == 0) return true;
  return false;
}

int arena_file_step(const char *dir, const char *name, int (*parse)(const char *, const uint8_t *, size_t)) {
  const int r = read_step(dir, name, into_arena);
  if (r < 0) return fail();
  if (r == 0) return 0;
  return parse(name, g_ls.dest, g_ls.length) ? 1 : fail();
}
}  // namespace

// ---- resets and the boot load ------------------------------------------------------------------
void load_reset_arena() {
  std::memset(g_arena, 0, sizeof g_arena);
  load_reset_tables();
  obj_pool_reset();
  joint_pool_reset();
  task_pool_reset();
  process_pool_reset();
}

namespace {
void reset_steps() {
  g_ls.step = g_ls.sub_step = g_ls.item = g_ls.parser_step = g_ls.read_state = 0;
  g_ls.motion_file[0] = 0;
  g_ls.eset_step = 0;
}
}  // namespace

void load_reset_objects() {
  obj_pool_reset();
  joint_pool_reset();
  task_pool_reset();
  process_pool_reset();
  reset_steps();
  obj_unfreeze_all();
}
void load_reset_objects2() { load_reset_objects(); }

int load_run_step() {
  gfx_draw_loading_screen();
  if (g_ls.failed) return 0;
  g_ls.frames++;
  switch (g_ls.step) {
    case 0: {
      const int r = eset_pack_step();
      if (r < 0) return fail();
      if (r == 1) g_ls.step = 1;
      return 0;
    }
    case 1:
      if (arena_file_step("model", "typepack.bin", load_parse_typepack) == 1) g_ls.step = 2;
      return 0;
    case 2:
      if (arena_file_step("anime", "anime_type.bin", load_parse_anime_types) == 1) {
        g_ls.step = 3;
        g_ls.item = 0;
      }
      return 0;
    case 3:
      if (g_ls.item >= g_anime_count) {
        g_ls.step = 4;
        g_ls.sub_step = 0;
        return 0;
      }
      if (g_ls.parser_step == 0 && g_ls.read_state == 0)
        std::snprintf(g_ls.motion_file, sizeof g_ls.motion_file, "adata_type_%s.bin", g_anime[g_ls.item].name);
      if (motion_file_step() == 1) g_ls.item++;
      return 0;
    case 4:
      switch (g_ls.sub_step) {
        case 0:
          g_ls.pack_total = load_pack_count();
          g_ls.pack_index = 0;
          g_ls.sub_step = 1;
          [[fallthrough]];
        case 1:
          while (g_ls.pack_index < g_ls.pack_total && !load_pack_type_file(g_ls.pack_index)) g_ls.pack_index++;
          if (g_ls.pack_index >= g_ls.pack_total) {
            g_ls.sub_step = 4;
            return 0;
          }
          if (resident_pack(load_pack_name(g_ls.pack_index))) {
            load_request_pack(g_ls.pack_index);
            g_ls.sub_step = 2;
          } else {
            g_ls.sub_step = 3;
          }
          return 0;
        case 2:
          if (load_pack_done()) g_ls.sub_step = 3;
          return 0;
        case 3:
          if (model_type_file_step(load_pack_type_file(g_ls.pack_index)) == 1) {
            g_ls.pack_index++;
            g_ls.sub_step = g_ls.pack_index < g_ls.pack_total ? 1 : 4;
          }
          return 0;
        case 4: {
          const int guns = load_find_pack("GUNS");
          if (guns < 0) {
            sys_log("load: invalid file packlist.bin: pack GUNS\n");
            fatal_halt(5, 1020, 4);
            return fail();
          }
          if (!load_wait_pack(guns)) {  // the model loader raised the fatal
            sys_log("load: pack GUNS did not load\n");
            return fail();
          }
          sys_log("load: %d motion types, %d motions, %d model types, %zu arena bytes, %d frames\n", g_anime_count,
                  g_motion_count, g_type_count, g_arena_used, g_ls.frames);
          g_ls.step = 5;
          return 1;
        }
        default:
          return fail();
      }
    case 5:
      return 1;
    default:
      return fail();
  }
}

// ---- enemy sets --------------------------------------------------------------------------------
namespace {
std::string item_pack(const char *item) {
  const char *u = std::strchr(item, '_');
  return u ? std::string(item, u) : std::string(item);
}
}  // namespace

int load_eset_set(const char *set_name) {
  if (g_ls.failed || !set_name) return 0;
  switch (g_ls.eset_step) {
    case 0:
      g_ls.eset_set_count = load_eset_set_count();
      g_ls.eset_step = 1;
      [[fallthrough]];
    case 1:
      g_ls.eset_current = -1;
      for (int i = 0; i < g_ls.eset_set_count; i++)
        if (std::strcmp(load_eset_set_name(i), set_name) == 0) {
          g_ls.eset_current = i;
          break;
        }
      if (g_ls.eset_current < 0) {
        sys_log("load: invalid file eset_pack.bin: set %s\n", set_name);
        fatal_halt(5, 1020, 4);
        return fail();
      }
      g_ls.eset_item = 0;
      g_ls.eset_step = load_eset_item_count() ? 2 : 4;
      return 0;
    case 2: {
      const std::string pack = item_pack(load_eset_item_name(g_ls.eset_item));
      const int id = load_find_pack(pack.c_str());
      if (id < 0) {
        sys_log("load: invalid file eset_pack.bin: pack %s\n", pack.c_str());
        fatal_halt(5, 1020, 4);
        return fail();
      }
      load_request_pack(id);
      g_ls.eset_step = 3;
      return 0;
    }
    case 3:
      if (!load_pack_done()) return 0;
      if (++g_ls.eset_item < load_eset_item_count()) g_ls.eset_step = 2;
      else g_ls.eset_item = 0, g_ls.eset_step = 4;
      return 0;
    case 4:
      for (; g_ls.eset_item < load_eset_item_count(); g_ls.eset_item++) {
        const std::string b = std::string("B") + load_eset_item_name(g_ls.eset_item);
        const int id = load_find_pack(b.c_str());
        if (id >= 0) {
          load_request_pack(id);
          g_ls.eset_step = 5;
          return 0;
        }
      }
      g_ls.eset_step = 6;
      return 1;
    case 5:
      if (!load_pack_done()) return 0;
      if (++g_ls.eset_item >= load_eset_item_count()) {
        g_ls.eset_step = 6;
        return 1;
      }
      g_ls.eset_step = 4;
      return 0;
    default:
      return 1;
  }
}

int load_stage_eset(int stage, int kind) {
  if (g_ls.step != 0) return 0;
  const stage_def *s = stage_get_record(stage);
  return load_eset_set(kind == 0 ? s->demo_type_pack : s->type_pack);
}
int load_common_eset(int hold) {
  if (hold) return 0;
  return load_eset_set("R00_enemy");
}

model_object *load_eset_create_object(int n) { return obj_create_by_type(load_eset_item_name(n)); }

model_handle load_eset_model_id(int n) {
  const char *item = load_eset_item_name(n);
  if (!item) return static_cast<model_handle>(-1);
  const char *u = std::strchr(item, '_');
  if (!u) return static_cast<model_handle>(-1);
  return mdl_find_model(std::string(item, u).c_str(), u + 1);
}

void load_reload_eset_pack() {
  g_ls.read_state = 0;
  while (eset_pack_step() == 0) {
  }
}

int load_demo_type_missing() {
  if (!model_type_find("DEMOMASTER02")) return 1;
  const model_type *t = model_type_get(2);
  return !t || !t->file ? 1 : 0;
}
