// The play camera paths of stage id 13 (paths 0..18: the run-in's areas 0..8 on path 0, the target
// figure's route on 9..17, the end path 18) and stage id 9 (paths 0..41: the escort's areas 0..29
// on paths 0, 18, 19 and 28, the mission target's paths 30..39 and the ending paths 40 and 41).
// The area paths hold each area for as many frames as the stage's timeline reaches into it (the
// camera rides two keys a frame); the figures' paths are short area lines that follow each other
// by their branches. Every camera looks along -z, away from the stage's props.
#include "tools/datakit/campath_kit.h"

#include <utility>

namespace {

void branch_to(kit_path &p, int to) {
  for (int i = 0; i < 2; ++i) {
    p.branch_count[i] = 1;
    p.branches[i][0] = static_cast<uint32_t>(to);
  }
}

// Path p on the view's centre line: one marker per (area, frames), each `frames` frames after
// the one before.
kit_path area_path(int p, const std::vector<std::pair<uint8_t, int>> &areas) {
  std::vector<uint32_t> markers;
  std::vector<uint8_t> bytes;
  uint32_t key = 0;
  for (const auto &[area, frames] : areas) {
    key += static_cast<uint32_t>(2 * frames);
    markers.push_back(key);
    bytes.push_back(area);
  }
  kit_path path = kit_campath_line(p, static_cast<int>(key) + 4, 0.0f, 1.6f, 10.0f, 8.0f, 180.0f, markers);
  path.marker_byte7 = bytes;
  return path;
}

std::vector<std::pair<uint8_t, int>> run(uint8_t from, uint8_t to, int frames) {
  std::vector<std::pair<uint8_t, int>> v;
  for (int a = from; a <= to; ++a) v.emplace_back(static_cast<uint8_t>(a), frames);
  return v;
}
std::vector<std::pair<uint8_t, int>> operator+(std::vector<std::pair<uint8_t, int>> a,
                                                 const std::vector<std::pair<uint8_t, int>> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

kit_campath kit_figure_campath(int stage_id) {
  const bool figure = stage_id == 13;
  const int first = figure ? 9 : 30, last = figure ? 17 : 39, total = figure ? 19 : 42;
  kit_campath c;
  for (int p = 0; p < total; ++p) {
    kit_path path = kit_campath_line(p, 40, 0.5f * static_cast<float>(p % 3) - 0.5f, 1.6f, 10.0f, 8.0f, 180.0f, {30});
    if (p >= first && p < last) branch_to(path, p + 1);
    c.paths.push_back(path);
  }
  if (figure) {
    // The run-in: the trains cross in area 3; then the figure's paths; the end path carries area
    // 21 (its timeline rows) and ends the stage near its marker.
    c.paths[0] = area_path(0, run(0, 0, 150) + run(1, 2, 6) + run(3, 3, 90) + run(4, 8, 6));
    branch_to(c.paths[0], first);
    c.paths[18] = area_path(18, run(21, 21, 60));
  } else {
    // The escort: areas 0..16 on path 0 (the timeline's long areas 0, 5 and 9), the cut-scene
    // areas 17 and 18 on path 18 (START skips to path 19), areas 19..27 on path 19 (the tanks'
    // results in 21 and 25, the robots in 26), the cut-scene areas 28 and 29 on path 28 (START
    // skips to path 30), and the ending paths: 40 (all tanks safe) and 41 (a tank lost).
    c.paths[0] = area_path(0, run(0, 0, 100) + run(1, 4, 6) + run(5, 5, 210) + run(6, 8, 6) + run(9, 9, 250) +
                                  run(10, 16, 6));
    branch_to(c.paths[0], 18);
    c.paths[18] = area_path(18, run(17, 18, 50));
    branch_to(c.paths[18], 19);
    c.paths[19] = area_path(19, run(19, 20, 6) + run(21, 21, 40) + run(22, 22, 60) + run(23, 24, 6) + run(25, 25, 50) +
                                    run(26, 26, 60) + run(27, 27, 6));
    branch_to(c.paths[19], 28);
    c.paths[28] = area_path(28, run(28, 28, 30) + run(29, 29, 60));
    branch_to(c.paths[28], first);
    c.paths[40] = area_path(40, run(40, 40, 30));
    c.paths[41] = area_path(41, run(41, 41, 80));
  }
  c.starts = {0, 0};
  return c;
}
