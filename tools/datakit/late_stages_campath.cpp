// Camera-path files of stages 4, 6, 7 and 8: the maze, the ride, the last stage's areas and the
// missile defence. Every path creeps from z = 0 toward +z (the view's front) at the same place, so
// the enemy sets put their figures in front of any path the camera takes.
#include "tools/datakit/campath_kit.h"

namespace {

// Path p: `keys` keys, markers at the given keys, each marker's area byte as listed.
kit_path area_line(int p, int keys, const std::vector<uint32_t> &markers, const std::vector<uint8_t> &areas) {
  kit_path path = kit_campath_line(p, keys, 0.0f, 1.6f, 0.0f, 0.02f * static_cast<float>(keys), 0.0f, markers);
  path.marker_byte7 = areas;
  return path;
}

void branch_to(kit_path &p, const std::vector<int> &to) {
  for (int i = 0; i < 2; ++i) {
    p.branch_count[i] = static_cast<uint32_t>(to.size());
    for (size_t t = 0; t < to.size() && t < 4; ++t) p.branches[i][t] = static_cast<uint32_t>(to[t]);
  }
}

// Stage 4: paths 0..7 unused, 8 the run-in (areas 0..1), then the maze paths 10..29 with their
// follow-on branches in the maze's own order; every maze path one area (its number).
kit_campath stage4() {
  static const std::vector<int> kMaze[20] = {
      {11}, {12, 18, 26}, {13, 19, 27, 28}, {14, 22, 29}, {15, 20, 23}, {16, 24, 25}, {17},
      {11, 21}, {16, 24, 25}, {17}, {17}, {12, 18, 26}, {15, 20, 23}, {16, 24, 25}, {17},
      {13, 19, 27, 28}, {16, 24, 25}, {17}, {14, 22, 29}, {11, 21}};
  kit_campath c;
  for (int p = 0; p < 30; ++p) c.paths.push_back(area_line(p, 40, {30}, {static_cast<uint8_t>(p)}));
  c.paths[8] = area_line(8, 60, {20, 50}, {0, 1});
  branch_to(c.paths[8], {10});
  // The boss takes shots only while the camera is on its way to the marker: 145 frames a path.
  for (int p = 10; p < 30; ++p) {
    c.paths[p] = area_line(p, 300, {290}, {static_cast<uint8_t>(p)});
    branch_to(c.paths[p], kMaze[p - 10]);
  }
  c.starts = {8, 8};
  return c;
}

// Stage 6: paths 0..9, each a spawn marker and an end marker; each path leads to the next, path
// 8 to 9 (the finale). Path 0 is the opening demo, areas 0 and 1 (START skips them to path 1);
// path p after it is area p + 1, so the ride's script areas 6 and 10 fall on paths 5 and 9.
kit_campath stage6() {
  kit_campath c;
  for (int p = 0; p < 10; ++p) {
    const uint8_t a = static_cast<uint8_t>(p == 0 ? 0 : p + 1);
    c.paths.push_back(area_line(p, 60, {30, 55}, {a, static_cast<uint8_t>(p == 0 ? 1 : a)}));
    if (p < 9) branch_to(c.paths.back(), {p + 1});
  }
  c.starts = {0, 0};
  return c;
}

// Stage 7: the fight areas 35..43 on paths 8..18 (8 switching to 9 at its marker), then the
// final phase: 19 (long, to 20), 20 (areas 44..46), 21 (47), 22 (48..51, to 25), 25, and 26
// whose second branch leads to 27 (area 52).
kit_campath stage7() {
  kit_campath c;
  for (int p = 0; p < 28; ++p) c.paths.push_back(area_line(p, 40, {30}, {static_cast<uint8_t>(p)}));
  c.paths[8] = area_line(8, 60, {20, 50}, {35, 36});
  c.paths[9] = area_line(9, 80, {30, 70}, {37, 38});
  branch_to(c.paths[9], {10});
  c.paths[10] = area_line(10, 80, {30, 70}, {39, 40});
  branch_to(c.paths[10], {11});
  c.paths[11] = area_line(11, 80, {30, 70}, {41, 42});
  branch_to(c.paths[11], {12});
  c.paths[12] = area_line(12, 60, {50}, {43});
  c.paths[19] = area_line(19, 1000, {6}, {30});
  branch_to(c.paths[19], {20});
  c.paths[20] = area_line(20, 120, {6, 40, 80}, {44, 45, 46});
  branch_to(c.paths[20], {21});
  c.paths[21] = area_line(21, 60, {6}, {47});
  branch_to(c.paths[21], {22});
  c.paths[22] = area_line(22, 160, {6, 40, 80, 120}, {48, 49, 50, 51});
  branch_to(c.paths[22], {25});
  c.paths[25] = area_line(25, 60, {6}, {25});
  c.paths[26] = area_line(26, 60, {6}, {26});
  branch_to(c.paths[26], {25, 27});
  c.paths[27] = area_line(27, 80, {6, 40}, {52, 52});
  c.starts = {8, 8};
  return c;
}

// Stage 8: path 0 the quad walker's salvo, path 1 the incoming missiles (no branch: the script
// picks the exit), exits 2 (all stopped) and 3 (one got through).
kit_campath stage8() {
  kit_campath c;
  c.paths.push_back(area_line(0, 560, {550}, {0}));  // an area of 275 frames: the salvo flies from 185 on
  branch_to(c.paths[0], {1});
  c.paths.push_back(area_line(1, 400, {6}, {1}));
  c.paths.push_back(area_line(2, 60, {30}, {2}));
  c.paths.push_back(area_line(3, 60, {30}, {3}));
  c.starts = {0, 0};
  return c;
}

}  // namespace

bool kit_late_stage_campath(int stage_id, kit_campath *out) {
  switch (stage_id) {
  case 4: *out = stage4(); return true;
  case 6: *out = stage6(); return true;
  case 7: *out = stage7(); return true;
  case 8: *out = stage8(); return true;
  default: return false;
  }
}
