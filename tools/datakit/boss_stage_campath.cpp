// Stage 1's camera path network around the four-legged boss's arena.
#include "tools/datakit/campath_kit.h"

namespace {

constexpr float kArenaX = -130.0f, kArenaY = -6.0f, kArenaZ = -152.0f;
constexpr int kPaths = 12;

void branch_to(kit_path &p, std::initializer_list<int> to) {
  for (int i = 0; i < 2; ++i) {
    p.branch_count[i] = static_cast<uint32_t>(to.size());
    int t = 0;
    for (int b : to) p.branches[i][t++] = static_cast<uint32_t>(b);
  }
}

}  // namespace

// Path 0 the approach (areas 0..15, area 0 long enough for its two captions, area 3 for its sound
// at frame 180), path 1 the boss's entrance cut-scene (area 16), paths 2..11 the arena's network
// as the stage's route table branches it, each 260 frames long (two keys a frame) with its marker
// 150 frames in, so the script chooses the branch on the path itself.
kit_campath kit_stage1_campath() {
  kit_campath c;
  const float x = kArenaX, y = kArenaY + 1.6f, z0 = kArenaZ - 22.0f;
  std::vector<uint32_t> markers;
  std::vector<uint8_t> areas;
  uint32_t key = 2;
  for (int a = 0; a < 16; ++a) {
    markers.push_back(key);
    areas.push_back(static_cast<uint8_t>(a));
    key += a == 0 ? 140 : a == 3 ? 380 : 20;
  }
  kit_path approach = kit_campath_line(0, static_cast<int>(key) + 20, x, y, z0 - 6.0f, z0, 0.0f, markers);
  approach.marker_byte7 = areas;
  branch_to(approach, {1});
  c.paths.push_back(approach);
  kit_path entrance = kit_campath_line(1, 720, x + 2.0f, y, z0, z0 + 1.0f, 0.0f, {2});
  entrance.marker_byte7 = {16};
  branch_to(entrance, {2});
  c.paths.push_back(entrance);
  for (int p = 2; p < kPaths; ++p) {
    const float side = static_cast<float>(p % 3 - 1) * 3.0f;
    kit_path path = kit_campath_line(p, 520, x + side, y, z0, z0 + 2.0f, 0.0f, {300});
    path.marker_byte7 = {static_cast<uint8_t>(16 + p)};
    if (p <= 5) branch_to(path, {6, 7, 8});
    else if (p <= 8) branch_to(path, {9, 10, 11});
    else branch_to(path, {3, 4, 5});
    c.paths.push_back(path);
  }
  c.starts = {0, 0};
  return c;
}


// Stage 5's defence: path 0 the approach (area 0, long enough for its two captions), path 1 the
// line held at its marker (area 1) until the area is clear, path 2 onward when it was cleared
// (area 2), path 3 back when an enemy broke through (area 3). The script starts paths 2 and 3.
kit_campath kit_stage5_campath() {
  kit_campath c;
  kit_path approach = kit_campath_line(0, 400, 0, 1.6f, -20.0f, -10.0f, 0.0f, {300});
  approach.marker_byte7 = {0};
  branch_to(approach, {1});
  c.paths.push_back(approach);
  kit_path line = kit_campath_line(1, 400, 0, 1.6f, -10.0f, -8.0f, 0.0f, {20});
  line.marker_byte7 = {1};
  c.paths.push_back(line);
  kit_path onward = kit_campath_line(2, 200, 0, 1.6f, -8.0f, -2.0f, 0.0f, {150});
  onward.marker_byte7 = {2};
  c.paths.push_back(onward);
  kit_path back = kit_campath_line(3, 200, 0, 1.6f, -8.0f, -14.0f, 0.0f, {150});
  back.marker_byte7 = {3};
  c.paths.push_back(back);
  c.starts = {0, 0};
  return c;
}
