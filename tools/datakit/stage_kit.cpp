// The kit's stage packs, placement files and environment files.
#include "tools/datakit/stage_kit.h"

#include "tools/datakit/model_kit.h"

#include <bit>
#include <cstring>
#include <fstream>

namespace {
void put8(std::vector<uint8_t> &b, uint8_t v) { b.push_back(v); }
void put16(std::vector<uint8_t> &b, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  b.push_back(static_cast<uint8_t>(u)), b.push_back(static_cast<uint8_t>(u >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putf(std::vector<uint8_t> &b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put32(b, u);
}
void set32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The prop models each pack carries (the stage's prop table) and the pieces its props spawn.
std::vector<std::string> prop_models(const std::string &key) {
  if (key == "S2") return {"ZL_CANR", "ZL_CLOUD02"};
  if (key == "S3")
    return {"ZL_DRUME", "ZL_TOBIRAR", "ZL_TOBIRAL", "ZL_CANAA", "ZL_CANBA", "ZL_SORAKUMO", "ZL_ANTENNAA", "ZL_ANTENNAB"};
  if (key == "S4") return {"ZL_WINBARD", "ZL_UNDERDOOR", "ZL_TERRYDOOR", "ZL_LAMP"};
  if (key == "S6") return {"ZL_MIZU", "ZL_LINE"};
  if (key == "S8") {
    std::vector<std::string> v;
    for (char c = 'A'; c <= 'L'; ++c) v.push_back(std::string("ZL_MIZU") + c);
    for (char c = 'A'; c <= 'D'; ++c) v.push_back(std::string("ZL_HASIRAF") + c);
    return v;
  }
  if (key == "S15") {
    std::vector<std::string> v;
    for (char r = 'A'; r <= 'D'; ++r)
      for (int n = 1; n <= 3; ++n) v.push_back(std::string("ZL_KABE") + r + std::to_string(n));
    for (const char *n : {"ZL_KOWAREA1", "ZL_KOWAREB1", "ZL_KOWAREA2", "ZL_KOWAREA3", "ZL_KOWAREA4", "ZL_KOWAREB2",
                          "ZL_KOWAREB3", "ZL_KOWAREB4", "ZL_DENN4"})
      v.push_back(n);
    return v;
  }
  if (key == "S1") return {"ZL_SORAKUMO"};
  return {};
}
std::vector<std::string> piece_models(const std::string &key) {
  if (key == "S2") return {"ZLS0_CANR", "ZLS1_CANR"};
  if (key == "S3") return {"ZLS0_DRUME", "ZLS1_DRUME", "ZLS1_CANAA", "ZLS1_CANBA"};
  if (key == "S8") return {"ZL_HA", "ZL_HB", "ZL_HC", "ZL_HD", "ZL_HE", "ZL_HF", "ZL_HG", "ZL_HH", "ZL_HJ", "ZL_HK"};
  return {};
}
// Fixed models of every pack: the ground (id 0), three blend classes, a flag-17 model, three
// levels of detail and a wall beyond the fog.
const char *const kBase[] = {"ZL_GROUND", "ZL_BLEND1", "ZL_BLEND2", "ZL_BLEND3", "ZL_FLAG17",
                             "ZL_LOD0",   "ZL_LOD1",   "ZL_LOD2",   "ZL_FOGWALL"};
constexpr int kBaseCount = 9;

uint32_t key_color(const std::string &key, int i) {
  uint32_t h = 0;
  for (char c : key) h = h * 31 + static_cast<uint8_t>(c);
  return 0xFF000000u | (((h * 37 + i * 53) & 0x7F) + 0x60) << 16 | (((h * 11 + i * 97) & 0x7F) + 0x60) << 8 |
         (((h * 7 + i * 29) & 0x7F) + 0x60);
}
}  // namespace

const std::vector<std::string> &kit_stage_keys() {
  static const std::vector<std::string> k = {"S13", "S2", "S3", "S4", "S5", "S6", "S7", "S8",
                                             "S9",  "S10", "S11", "S12", "S14", "S15", "S1", "S0"};
  return k;
}

std::vector<std::string> kit_stage_model_names(const std::string &key) {
  std::vector<std::string> v(kBase, kBase + kBaseCount);
  for (const std::string &n : prop_models(key)) v.push_back(n);
  for (const std::string &n : piece_models(key)) v.push_back(n);
  if (key == "S1") v.push_back("ZL_SENDOME1");  // the stage checker's light marker
  return v;
}

void kit_add_stage_packs(std::vector<kit_pack> &packs) {
  for (const std::string &key : kit_stage_keys()) {
    kit_pack p;
    p.name = key;
    p.model_file = "map" + key + "_mdl.bin";
    p.texture_file = "map" + key + "_tex.bin";
    p.hit = true;
    // The late stages' scenery collides as drawn: the ground lies under every route and path.
    p.hit_fits_models = key == "S5" || key == "S7" || key == "S8" || key == "S9" || key == "S10" || key == "S13" ||
                        key == "S14" || key == "S15";
    const std::vector<std::string> names = kit_stage_model_names(key);
    for (size_t i = 0; i < names.size(); ++i) {
      const kit_content c{key.c_str(), names[i].c_str(), kit_kind::lit_box, 0, key_color(key, static_cast<int>(i))};
      kit_model m = kit_make_model(c);
      auto scale = [&](float sx, float sy, float sz) {
        for (auto &v : m.positions) v[0] *= sx, v[1] *= sy, v[2] *= sz;
        m.radius_sq = sx * sx + sy * sy + sz * sz;
      };
      if (names[i] == "ZL_GROUND") scale(30, 0.2f, 40);
      if (names[i] == "ZL_FOGWALL") scale(60, 30, 1);
      if (names[i] == "ZL_BLEND1") m.blend = 1;
      if (names[i] == "ZL_BLEND2") m.blend = 2;
      if (names[i] == "ZL_BLEND3") m.blend = 3;
      if (names[i] == "ZL_FLAG17") m.flags |= 1u << 17;
      m.priority = static_cast<uint16_t>(i);
      p.models.push_back(std::move(m));
    }
    kit_texture t;
    t.name = key + "_T0";
    t.image = kit_texture_image(16, 16, 0xFFFFFFFF, 0xFFFFFFFF);
    p.textures.push_back(std::move(t));
    packs.push_back(std::move(p));
  }
}

std::vector<uint8_t> kit_map_file(const kit_map &m) {
  std::vector<uint8_t> b;
  put32(b, 0x53544744);  // "DGTS"
  put32(b, 0);
  put32(b, static_cast<uint32_t>(m.groups.size()));
  put32(b, static_cast<uint32_t>(m.placements.size()));
  put32(b, 24);
  put32(b, 0);
  b.resize(24 + 16 * m.groups.size());
  for (size_t g = 0; g < m.groups.size(); ++g) {
    const size_t e = 24 + 16 * g;
    set32(b, e, static_cast<uint32_t>(g));
    set32(b, e + 4, static_cast<uint32_t>(m.groups[g].size()));
    set32(b, e + 12, static_cast<uint32_t>(b.size()));
    for (const kit_map_lod &l : m.groups[g]) {
      put16(b, l.model), put16(b, l.extra);
      for (int k = 0; k < 12; ++k) put8(b, 0xEE);
      for (int k = 0; k < l.extra; ++k) put32(b, 0xDEAD0000u + static_cast<uint32_t>(k));
    }
  }
  set32(b, 20, static_cast<uint32_t>(b.size()));
  for (const kit_map_placement &p : m.placements) {
    put16(b, p.group);
    for (int16_t r : p.rot) put16(b, r);
    for (float f : p.pos) putf(b, f);
    put8(b, p.flags), put8(b, 0);
    put16(b, p.object_group);
  }
  set32(b, 4, static_cast<uint32_t>(b.size()));
  return b;
}

kit_map kit_stage_map(const std::string &key) {
  kit_map m;
  const std::vector<std::string> names = kit_stage_model_names(key);
  const size_t placed = names.size() - piece_models(key).size();
  // Group 0: the ground; 1-3 the blend classes; 4 the flag-17 model; 5 three levels (the last
  // without a model, the first with extra words); 6 the fog wall; then one group per prop.
  m.groups.push_back({{0, 0}});
  for (int16_t i = 1; i <= 4; ++i) m.groups.push_back({{i, static_cast<int16_t>(i == 2 ? 3 : 0)}});
  m.groups.push_back({{5, 2}, {6, 0}, {-1, 1}});
  m.groups.push_back({{8, 0}});
  m.groups.push_back({{-1, 0}, {7, 0}});  // an object without a model
  auto place = [&](int16_t group, float x, float y, float z, int16_t rx, int16_t ry, int16_t rz, uint8_t flags,
                   int16_t object_group) {
    m.placements.push_back({group, {rx, ry, rz}, {x, y, z}, flags, object_group});
  };
  place(0, 0, -1.2f, 20, 0, 0, 0, 0, 0);
  if (key == "S13") place(0, 0, -1.2f, 90, 0, 0, 0, 0, 0);  // the helicopter's loop runs on to z 105
  place(1, -6, 0, 12, 0, 0, 0, 0, 0);
  place(2, -3, 0, 12, 4096, 8192, 2048, 1, 0);  // rotated on all axes, on the ground
  place(3, 0, 0, 12, 0, 16384, 0, 0, 5);
  place(4, 3, 0, 12, 0, -8192, 0, 1, 0);
  place(5, 6, 0, 12, 0, 0, 0, 0, 0);
  place(6, 0, 0, key == "S13" ? 140.0f : 70.0f, 0, 0, 0, 0, 0);  // past the end of every route
  place(7, 8, 0, 16, 0, 0, 0, 0, 0);
  for (size_t i = kBaseCount; i < placed; ++i) {
    const int16_t g = static_cast<int16_t>(m.groups.size());
    m.groups.push_back({{static_cast<int16_t>(i), 0}});
    const int k = static_cast<int>(i - kBaseCount);
    place(g, -7.5f + 3.0f * static_cast<float>(k % 6), 0.5f + 2.5f * static_cast<float>(k / 6 % 3), 18.0f + 3.0f * static_cast<float>(k / 18), 0,
          static_cast<int16_t>(k * 1000), 0, static_cast<uint8_t>(k % 3 == 0), 0);
  }
  return m;
}

kit_env kit_stage_env(const std::string &key, int r) {
  uint32_t h = 0;
  for (char c : key) h = h * 131 + static_cast<uint8_t>(c);
  kit_env e{};
  e.lod[0] = 30.0f + static_cast<float>(r), e.lod[1] = 60.0f + static_cast<float>(r), e.lod[2] = 90.0f + static_cast<float>(r);
  e.diffuse = 0xFFFFFFFF - static_cast<uint32_t>(r) * 0x00101010;
  e.ambient = 0xFF505050 + static_cast<uint32_t>(r) * 0x00040404;
  e.specular = 0xFF202020;
  if (r != 1) e.dir[0] = 0.3f, e.dir[1] = -1.0f, e.dir[2] = 0.5f;  // record 1: the zero direction
  e.fog_start = 20.0f + static_cast<float>(r);
  e.fog_end = 50.0f + static_cast<float>(r);
  e.fog_color = 0x00000000u | ((h * 7 + static_cast<uint32_t>(r) * 40) & 0xFF) << 16 | ((h * 13) & 0x7F) << 8 | 0xC0u;
  e.fov = r == 3 ? 0.0f : 45.0f + static_cast<float>(r);  // record 3 keeps the cameras' field of view
  e.bias = r == 0 ? 0.0f : -0.5f;
  e.global_ambient = 0xFF404040;
  e.clear_color = 0xFF000000u | ((h * 3 + static_cast<uint32_t>(r) * 30) & 0x7F) << 16 | 0x20u << 8 | ((h * 5) & 0x7F);
  e.fog_density = 0.01f * static_cast<float>(r + 1);
  e.fog_mode = static_cast<uint8_t>(r == 0 ? 2 : (r - 1) % 3);  // record 0 linear; all three modes
  e.grey = static_cast<uint8_t>(64 + 16 * r);
  e.filter_word = std::bit_cast<uint32_t>(1.0f + 0.25f * static_cast<float>(r));  // the edge offset, 1..2.75 texels
  e.far_clip = 400.0f + 10.0f * static_cast<float>(r);
  return e;
}

std::vector<uint8_t> kit_env_file(const std::vector<kit_env> &records) {
  std::vector<uint8_t> b;
  for (const kit_env &e : records) {
    const size_t start = b.size();
    for (float f : e.lod) putf(b, f);
    put32(b, 0), put32(b, 0);
    put32(b, e.diffuse), put32(b, e.ambient), put32(b, e.specular);
    for (float f : e.dir) putf(b, f);
    putf(b, e.fog_start), putf(b, e.fog_end);
    put32(b, e.fog_color);
    putf(b, e.fov), putf(b, e.bias);
    put32(b, e.global_ambient), put32(b, e.clear_color);
    putf(b, e.fog_density);
    put8(b, e.fog_mode), put8(b, e.grey), put8(b, 0), put8(b, 0);
    put32(b, e.filter_word);
    putf(b, e.far_clip);
    b.resize(start + 144, 0);
  }
  return b;
}

const std::vector<kit_map_broken> &kit_map_broken_variants() {
  static const std::vector<kit_map_broken> v = {
      {"bad_magic", "magic"},
      {"size_large", "size"},
      {"size_small", "size"},
      {"group_index", "placement group"},
      {"lod_offset", "level-of-detail offset"},
      {"extra_past_end", "extra word count"},
      {"group_count", "group count"},
      {"placement_count", "placement count"},
      {"model_id", "model id"},
  };
  return v;
}

std::vector<uint8_t> kit_map_broken_file(const char *name) {
  const std::string n = name;
  kit_map m = kit_stage_map("S3");
  if (n == "group_index") m.placements[1].group = static_cast<int16_t>(m.groups.size());
  if (n == "model_id") m.groups[1][0].model = 900;
  std::vector<uint8_t> b = kit_map_file(m);
  if (n == "bad_magic") b[0] = 'X';
  if (n == "size_large") set32(b, 4, static_cast<uint32_t>(b.size() + 1));
  if (n == "size_small") set32(b, 4, 20);
  if (n == "lod_offset") set32(b, 24 + 16 * 2 + 12, static_cast<uint32_t>(b.size() - 4));
  if (n == "extra_past_end") {
    // The last group's only record claims more extra words than the file holds.
    const uint32_t g = static_cast<uint32_t>(m.groups.size() - 1);
    const uint32_t at = b[24 + 16 * g + 12] | b[24 + 16 * g + 13] << 8 | b[24 + 16 * g + 14] << 16;
    b[at + 2] = 0xFF, b[at + 3] = 0x7F;
  }
  if (n == "group_count") set32(b, 8, 2049);
  if (n == "placement_count") set32(b, 12, 2049);
  return b;
}

namespace {
bool write(const std::filesystem::path &p, const std::vector<uint8_t> &b) {
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}
}  // namespace

bool kit_write_stage_tree(const std::filesystem::path &data_dir) {
  bool ok = true;
  for (const std::string &key : kit_stage_keys()) {
    ok = ok && write(data_dir / "model" / ("map_" + key + ".bin"), kit_map_file(kit_stage_map(key)));
    std::vector<kit_env> records;
    for (int r = 0; r < 8; ++r) records.push_back(kit_stage_env(key, r));
    ok = ok && write(data_dir / "stageinfo" / ("stage_info_" + key + ".sef"), kit_env_file(records));
  }
  return ok;
}
