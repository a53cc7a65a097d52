// The kit's camera-path files.
#include "tools/datakit/campath_kit.h"

#include "tools/datakit/bytes.h"

#include <fstream>

std::vector<uint8_t> kit_campath_file(const kit_campath &c) {
  std::vector<uint8_t> b;
  kit_put32(b, 0x48544150);  // "PATH"
  kit_put32(b, static_cast<uint32_t>(c.starts.size()));
  kit_put32(b, static_cast<uint32_t>(c.paths.size()));
  for (uint32_t s : c.starts) kit_put32(b, s);
  const size_t table = b.size();
  for (size_t p = 0; p < c.paths.size(); ++p) kit_put32(b, 0);
  for (size_t p = 0; p < c.paths.size(); ++p) {
    const kit_path &path = c.paths[p];
    kit_set32(b, table + 4 * p, static_cast<uint32_t>(b.size()));
    const size_t rec = b.size();
    kit_put32(b, static_cast<uint32_t>(p));
    kit_put32(b, 0);  // key block offset, set below
    kit_put32(b, static_cast<uint32_t>(path.keys.size()));
    kit_put32(b, static_cast<uint32_t>(path.markers.size()));
    kit_put32(b, 0);
    for (int i = 0; i < 2; ++i) {
      kit_put32(b, path.branch_count[i]);
      for (int t = 0; t < 4; ++t) kit_put32(b, path.branches[i][t]);
    }
    kit_set32(b, rec + 4, static_cast<uint32_t>(b.size()));
    kit_put32(b, static_cast<uint32_t>(path.keys.size()));
    for (const kit_key &k : path.keys) {
      kit_put16(b, 0);
      kit_put16(b, k.ax);
      kit_put16(b, k.ay);
      kit_put16(b, k.az);
      kit_putf(b, k.x);
      kit_putf(b, k.y);
      kit_putf(b, k.z);
    }
    for (size_t m = 0; m < path.markers.size(); ++m) {
      kit_put32(b, path.markers[m]);
      kit_put8(b, 0);
      kit_put8(b, 0);
      kit_put8(b, 0);
      kit_put8(b, m < path.marker_byte7.size() ? path.marker_byte7[m] : 0);
      for (int i = 0; i < 8; ++i) kit_put8(b, 0);
    }
  }
  return b;
}

kit_path kit_campath_line(int path, int k, float x, float y, float z0, float z1, float ay_degrees,
                          const std::vector<uint32_t> &markers) {
  kit_path p;
  for (int i = 0; i < k; ++i) {
    const float f = k > 1 ? static_cast<float>(i) / static_cast<float>(k - 1) : 0.0f;
    // A slight look down and a slow sway of the heading.
    const float sway = 4.0f * static_cast<float>((i / 25) % 2 == 0 ? i % 25 : 25 - i % 25) / 25.0f - 2.0f;
    float ay = ay_degrees + sway;
    while (ay < 0) ay += 360.0f;
    p.keys.push_back({static_cast<uint16_t>(3 * 128), static_cast<uint16_t>(ay * 128.0f), 0, x, y, z0 + (z1 - z0) * f});
  }
  p.markers = markers;
  p.marker_byte7.assign(markers.size(), static_cast<uint8_t>(path));
  return p;
}

kit_campath kit_stage_campath(int stage_id, bool demo) {
  if (!demo && (stage_id == 13 || stage_id == 9)) return kit_figure_campath(stage_id);
  if (stage_id == 1 && !demo) return kit_stage1_campath();
  if (stage_id == 5 && !demo) return kit_stage5_campath();
  // Paths 0..7 are the areas of the kit's enemy sets (their groups hold the camera until cleared);
  // the route rides paths 8..11, 8 to 9 to 10 to 11, the last without branches; path 12 is a side
  // path of path 8 rejoining path 10 by any of four branches.
  kit_campath c;
  const int first = kit_campath_route_first, last = first + kit_campath_route_paths - 1, side = last + 1;
  const int total = stage_id == 7 && !demo ? 23 : side + 1;
  const float span = 12.0f / kit_campath_route_paths;  // from z = -4 to z = 8, toward the scenery (+z)
  for (int p = 0; p < total; ++p) {
    const bool route = p >= first && p <= last;
    const int k = route ? kit_campath_route_keys : 40;
    const float z0 = route ? -4.0f + span * static_cast<float>(p - first) : 8.0f;
    const float z1 = route ? z0 + span : 10.0f;
    kit_path path = kit_campath_line(p, k, 0.5f * static_cast<float>(p % 3) - 0.5f, 1.6f, z0, z1, 0.0f,
                                     {static_cast<uint32_t>(k * 3 / 4)});
    if (route && p < last)
      for (int i = 0; i < 2; ++i) {
        path.branch_count[i] = 1;
        path.branches[i][0] = static_cast<uint32_t>(p + 1);
      }
    c.paths.push_back(path);
  }
  c.starts = {static_cast<uint32_t>(first), static_cast<uint32_t>(first)};
  for (int i = 0; i < 2; ++i) {
    c.paths[first].branch_count[i] = 2;
    c.paths[first].branches[i][1] = static_cast<uint32_t>(side);
    c.paths[side].branch_count[i] = 4;
    for (int t = 0; t < 4; ++t) c.paths[side].branches[i][t] = static_cast<uint32_t>(first + 2);
  }
  if (stage_id == 2 && !demo) {
    // Stage id 2's script: the route rides its opening area and the boss areas 11, 12 and 15
    // (the cut-scene's areas 9 and 10, which a START press skips, are not on it).
    static constexpr uint8_t kAreas[kit_campath_route_paths] = {0, 11, 12, 15};
    for (int p = 0; p < kit_campath_route_paths; ++p) c.paths[first + p].marker_byte7.assign(1, kAreas[p]);
  }
  if (stage_id == 3 && !demo) {
    // Stage id 3's script: its timeline's areas 1, 4 and 11 on the route, and area 14, whose
    // marker ends the stage, on the last route path.
    static constexpr uint8_t kAreas[kit_campath_route_paths] = {1, 4, 11, 14};
    for (int p = 0; p < kit_campath_route_paths; ++p) c.paths[first + p].marker_byte7.assign(1, kAreas[p]);
  }
  if (stage_id == 7 && !demo)
    for (int i = 0; i < 2; ++i) {  // the final phase: path 20 to 21; path 22 without branches
      c.paths[20].branch_count[i] = 1;
      c.paths[20].branches[i][0] = 21;
    }
  return c;
}

std::vector<std::pair<std::string, int>> kit_campath_names() {
  // Play and demo files of the 20 stage rows, as the stage table names them.
  static const char *const play[20] = {"S13A", "S2A", "S3", "S4A", "S5A", "S6A", "S7A", "S8A", "S9A", "S10A",
                                       "S3", "S3", "S13A", "S14A", "S15A", "S1A", "S8A", "S3", "S4C", "S99"};
  static const char *const demo[20] = {"D13B", "D02B", "D03B", "D04B", "D05B", "D06B", "D07B", "D08B", "D09B", "D10B",
                                       "D11B", "D12B", "D13B", "D14B", "D15B", "D91B", "D92B", "D93B", "D94B", "D03O"};
  std::vector<std::pair<std::string, int>> v;
  auto add = [&v](const std::string &name, int id) {
    for (const auto &e : v)
      if (e.first == name) return;
    v.emplace_back(name, id);
  };
  for (int s = 0; s < 20; ++s) add(std::string(play[s]) + "_path.pat", s);
  for (int s = 0; s < 20; ++s) add(std::string(demo[s]) + "_path.pat", -2 - s);
  add("R00_path.pat", -1);
  return v;
}

bool kit_write_campath_files(const std::filesystem::path &data_dir) {
  const auto dir = data_dir / "path";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto &[name, id] : kit_campath_names()) {
    const bool demo = id < 0;
    kit_campath c;
    if (demo || !kit_late_stage_campath(id, &c)) c = kit_stage_campath(id >= 0 ? id : -2 - id, demo);
    if (!demo) kit_last_boss_campath(name == "S13A_path.pat" ? 12 : id, &c);  // stage rows 0 and 12 share it
    const std::vector<uint8_t> b = kit_campath_file(c);
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) return false;
  }
  return true;
}
