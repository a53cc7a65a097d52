// The walking robots of the stage sets "S2A" (stage 1's approach), "S6A" (stage 5: routes that end
// at the defence line in front of the camera) and "S7A" (stage 6: every MOVE 0..12 over both gaits
// and root modes, ground follow on and off, allies and a one-point route). Robots that would fight
// on for good are allies (neutral objects that hold no area); the enemy robots walk off and fall
// or leave at their route's end, so no area waits on them.
#include "tools/datakit/eset_kit.h"
#include "tools/datakit/machine_kit.h"

#include <algorithm>
#include <cmath>

namespace {

struct robot_row {
  uint8_t id, row, move, category, ground;
  float x, z;     // first point
  int points;     // route points toward the camera, 3 apart
  float bend = 0;  // degrees (positive toward +x) the route turns by at its second point
};

// Rows 11 and 14: toe gait (11 with root motion while standing); 15 and 16 the quad gait.
uint8_t gait_item(const std::string &set, uint8_t row) {
  return static_cast<uint8_t>(kit_eset_entry(set, row == 11 || row == 14 ? kit_toe_robot_type : kit_quad_robot_type));
}

void add_robots(kit_enm &e, const std::string &set, int path, const std::vector<robot_row> &rows) {
  std::vector<kit_placement> g;
  for (const robot_row &r : rows) {
    const uint32_t first = static_cast<uint32_t>(e.points.size());
    const float b = r.bend * 3.14159265f / 180.0f;
    for (int i = 0; i < r.points; ++i) {
      kit_path_point p;
      const float on = static_cast<float>(i > 1 ? i - 1 : 0);  // points past the bend
      p.x = r.x + 3.0f * on * std::sin(b);
      p.z = r.z - 3.0f * static_cast<float>(i > 1 ? 1 : i) - 3.0f * on * std::cos(b);
      e.points.push_back(p);
    }
    kit_placement k = kit_object_placement(r.id, r.category, r.row, gait_item(set, r.row), r.move, 0, first,
                                           static_cast<uint16_t>(r.points));
    k.ground_flag = r.ground;
    k.byte7 = static_cast<uint8_t>(r.move % 4);  // speed byte: 1.0, 0.25, 0.5, 1.0
    g.push_back(k);
  }
  // A group of its own after the path's existing ones would never spawn with the first area: the
  // robots join the path's first group.
  if (e.paths.size() <= static_cast<size_t>(path) || e.paths[static_cast<size_t>(path)].empty()) {
    kit_enm_add_group(e, path, g);
    return;
  }
  kit_group &first = e.paths[static_cast<size_t>(path)][0];
  const uint32_t at = first.first + first.count;
  e.placements.insert(e.placements.begin() + at, g.begin(), g.end());
  first.count = static_cast<uint16_t>(first.count + g.size());
  for (auto &groups : e.paths)
    for (kit_group &other : groups)
      if (&other != &first && other.first >= at) other.first += static_cast<uint32_t>(g.size());
}

}  // namespace

void kit_add_robots(const std::string &name, kit_enm &e) {
  if (name == "S2A_enemy.enm") {
    // Ids 0..9 (the hit points kept over stage 1's returns) as allies beside the approach, which
    // no robot may hold: they walk (stopping to turn at a bend), run, and walk through a bend
    // without stopping to their ends and fall, one on a one-point route.
    add_robots(e, "S2A_enemy", 0,
               {{0, 14, 3, kc_no, 0, -4, 22, 3, -45}, {1, 16, 5, kc_no, 0, 5, 24, 2}, {2, 11, 9, kc_no, 1, 7, 26, 3, 45},
                {3, 14, 1, kc_no, 0, -7, 20, 1}});
  } else if (name == "S6A_enemy.enm") {
    // With the soldiers at the held line (path 1): a robot left standing breaks through as well.
    add_robots(e, "S6A_enemy", 1, {{60, 14, 3, kc_eo, 0, -3, 24, 4, 45}, {61, 16, 3, kc_eo, 0, 4, 24, 4, -45}});
  } else if (name == "S7A_enemy.enm") {
    // Allies, every one: the ride's paths end by their markers, and an enemy left walking would
    // hold them. The routes bend left and right by 45 and 90 degrees at their second point.
    std::vector<robot_row> rows;
    static constexpr uint8_t kRows[4] = {11, 14, 15, 16};
    static constexpr float kBends[5] = {45, -90, 90, -45, 0};
    for (uint8_t m = 0; m <= 12; ++m) {
      const float x = (m % 2 ? 1.0f : -1.0f) * (3.0f + 1.5f * static_cast<float>(m % 5));
      rows.push_back({static_cast<uint8_t>(70 + m), kRows[m % 4], m, kc_no, static_cast<uint8_t>(m & 1),
                      x, 24.0f + static_cast<float>(m % 3), m == 1 ? 1 : 3, kBends[m % 5]});
    }
    for (int p = 0; p < 4; ++p)
      add_robots(e, "S7A_enemy", p, std::vector<robot_row>(rows.begin() + 4 * p, rows.begin() + std::min<int>(13, 4 * p + 4)));
  }
}
