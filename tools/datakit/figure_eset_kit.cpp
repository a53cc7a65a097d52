// The enemy sets of stage id 13 ("S14A_enemy.enm": the trains of the run-in, the target figure and
// hostages on camera paths 9 to 17) and stage id 9 ("S10A_enemy.enm": the escorted tanks, the
// robots of area 26 and the mission target on paths 30 to 39), in front of the kit's area cameras
// (near z = 9, looking along -z, away from the stage's props). Positions are given as depths
// ahead: depth 20 lies 11 in front of the camera. The figures' routes keep near the view's
// centre line.
#include "tools/datakit/eset_kit.h"
#include "tools/datakit/machine_kit.h"

namespace {

// A depth ahead of the cameras as a world z.
float ahead(float z) { return 18.0f - z; }

uint32_t add_at(kit_enm &e, std::initializer_list<std::array<float, 3>> pts) {
  const uint32_t first = static_cast<uint32_t>(e.points.size());
  for (const auto &p : pts) {
    kit_path_point k;
    k.x = p[0], k.y = p[1], k.z = ahead(p[2]);
    e.points.push_back(k);
  }
  return first;
}

// n points from x0 to x1 at height y and depth z.
uint32_t add_across(kit_enm &e, int n, float x0, float x1, float y, float z) {
  const uint32_t first = static_cast<uint32_t>(e.points.size());
  for (int i = 0; i < n; ++i) {
    kit_path_point k;
    k.x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(n - 1), k.y = y, k.z = ahead(z);
    e.points.push_back(k);
  }
  return first;
}

kit_placement character(uint8_t id, uint8_t row, uint8_t move, uint32_t first, uint16_t n) {
  kit_placement p;
  p.identity = p.id = id;
  p.model_entry = ke_enemy00;
  p.category = kc_er;
  p.act_no = row;
  p.move = move;
  p.delete_cond = 3;
  p.dir_flags = 0x0F;
  p.first_point = first;
  p.path_count = n;
  return p;
}

kit_placement hostage(kit_enm &e, uint8_t id, uint8_t move, uint8_t buka, float x, float z) {
  kit_placement h = character(id, 62, move, add_at(e, {{x, 0, z}}), 1);
  h.buka = buka;
  return h;
}

uint8_t entry(const char *set, const char *item) { return static_cast<uint8_t>(kit_eset_entry(set, item)); }

// An area gate that lets the camera on at once (the tanks never hold an area).
kit_placement open_gate(kit_enm &e, uint8_t id) {
  kit_placement g = kit_object_placement(id, kc_ap, 0, 0xFF, 6, 0, add_at(e, {{0, 0, 12}}), 1);
  g.delete_cond = 2;
  return g;
}

kit_placement tank(kit_enm &e, uint8_t id, float x, float z) {
  kit_placement t = kit_object_placement(id, kc_eo, 17, entry("S10A_enemy", kit_tank_type), 0, 0, add_at(e, {{x, 0, z}}), 1);
  t.delete_cond = 3;  // until the tanks leave
  return t;
}

// Paths the camera never rides keep an empty group at their first marker (every set's shape).
void unused_paths(kit_enm &e, int from, int below) {
  for (int p = from; p < below; ++p) kit_enm_add_group(e, p, {});
}

}  // namespace

kit_enm kit_stage13_enm() {
  kit_enm e;
  // The run-in (path 0, areas 0..8): the three cars cross the view in area 3 on path mode 1,
  // each on its own track (MOVE 0..2: "ZL_TRAINA".."C"), as neutral objects that hold no area.
  const uint8_t cars = entry("S14A_enemy", "S2");
  std::vector<kit_placement> area3;
  for (uint8_t m = 0; m < 3; ++m) {
    const float from = m % 2 ? 24.0f : -24.0f;
    kit_placement car = kit_object_placement(static_cast<uint8_t>(20 + m), kc_no, 6, cars, m, 1,
                                             add_across(e, 96, from, -from, 0.0f, 18.0f + 4.0f * m), 96);
    car.delete_cond = 2;
    area3.push_back(car);
  }
  for (int m = 0; m < 9; ++m) kit_enm_add_group(e, 0, m == 3 ? area3 : std::vector<kit_placement>{});
  unused_paths(e, 1, 9);
  // The figure: a route loop of seven points across the view, the knife point in front of it and
  // the two rush points.
  const uint32_t route = add_at(e, {{-1.5f, 0, 20}, {-1, 0, 22}, {-0.5f, 0, 20}, {0, 0, 22}, {0.5f, 0, 20}, {1, 0, 22},
                                    {1.5f, 0, 20}, {0, 0, 14}, {-2, 0, 17}, {2, 0, 17}});
  kit_placement figure = character(1, 61, 0, route, 10);
  figure.duration = 45;  // quick between its stops
  kit_enm_add_group(e, 9, {figure, hostage(e, 2, 0, 30, -3, 15), hostage(e, 3, 3, 0, 3, 15),
                           hostage(e, 4, 6, 1, 5, 17)});
  // It flees from path to path: each of paths 10..17 holds it again, on the same route.
  for (int p = 10; p <= 18; ++p) {
    std::vector<kit_placement> g;
    if (p <= 17) {
      kit_placement again = figure;
      again.identity = again.id = static_cast<uint8_t>(p);
      g.push_back(again);
    }
    if (p == 13 || p == 14) g.push_back(hostage(e, static_cast<uint8_t>(100 + p), static_cast<uint8_t>(p - 12), 10, 4, 15));
    if (g.empty()) e.paths.resize(static_cast<size_t>(p) + 1);
    else kit_enm_add_group(e, p, g);
  }
  return e;
}

kit_enm kit_stage9_enm() {
  kit_enm e;
  // Path 0 (areas 0..16): the first column, 101 in the middle of the view, the others beside and
  // behind it; every area's gate lets the camera on.
  std::vector<kit_placement> column = {open_gate(e, 1),       tank(e, 101, 0, 20),   tank(e, 102, -4.5f, 23),
                                       tank(e, 103, 4.5f, 23), tank(e, 104, -8, 30), tank(e, 105, 8, 30),
                                       tank(e, 106, -3.5f, 34), tank(e, 107, 3.5f, 34)};
  kit_enm_add_group(e, 0, column);
  for (int m = 1; m < 17; ++m) kit_enm_add_group(e, 0, {open_gate(e, static_cast<uint8_t>(m + 1))});
  unused_paths(e, 1, 18);
  kit_enm_add_group(e, 18, {open_gate(e, 20)});
  kit_enm_add_group(e, 18, {open_gate(e, 21)});
  // Path 19 (areas 19..27): the second column in area 22 with the two ids that report nothing
  // (108 in the middle, 50), and the robots of area 26: a toe robot that walks across firing and
  // leaves at its route's end, a quad robot that walks off and falls.
  for (int m = 0; m < 9; ++m) {
    std::vector<kit_placement> g;
    if (m != 7) g.push_back(open_gate(e, static_cast<uint8_t>(30 + m)));
    if (m == 3)
      for (const kit_placement &t : {tank(e, 108, 0, 21), tank(e, 101, -5, 24), tank(e, 102, 5, 24), tank(e, 103, -8, 31),
                                     tank(e, 104, 8, 31), tank(e, 105, -3.5f, 35), tank(e, 50, 3.5f, 35)})
        g.push_back(t);
    if (m == 7) {
      kit_placement toe = kit_object_placement(60, kc_eo, 14, entry("S10A_enemy", kit_toe_robot_type), 12, 0,
                                               add_at(e, {{4, 0, 27}, {2, 0, 25}, {0, 0, 23}}), 3);
      kit_placement quad = kit_object_placement(61, kc_eo, 16, entry("S10A_enemy", kit_quad_robot_type), 3, 0,
                                                add_at(e, {{-6, 0, 26}, {-9, 0, 30}}), 2);
      g = {toe, quad};
    }
    kit_enm_add_group(e, 19, g);
  }
  e.paths.resize(28);
  kit_enm_add_group(e, 28, {open_gate(e, 40)});
  kit_enm_add_group(e, 28, {open_gate(e, 41)});
  e.paths.resize(30);  // then the mission target's paths
  for (int p = 30; p <= 39; ++p) {
    const uint32_t first = add_at(e, {{-1.5f, 0, 22}, {-0.5f, 0, 20}, {0.5f, 0, 22}, {1.5f, 0, 20}, {0.5f, 0, 22},
                                      {-0.5f, 0, 24}, {0, 0, 26}});
    kit_enm_add_group(e, p, {character(static_cast<uint8_t>(100 + p), 69, 0, first, 7)});
  }
  e.paths.resize(42);  // the ending paths 40 and 41 hold nobody
  return e;
}
