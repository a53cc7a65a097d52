// The enemy sets of stage id 13 ("S14A_enemy.enm": the target figure and hostages on camera paths
// 9 to 17) and stage id 9 ("S10A_enemy.enm": the mission target on paths 30 to 39), in front of
// the kit's area cameras (near z = 9, looking along +z).
#include "tools/datakit/eset_kit.h"

namespace {

uint32_t add_at(kit_enm &e, std::initializer_list<std::array<float, 3>> pts) {
  const uint32_t first = static_cast<uint32_t>(e.points.size());
  for (const auto &p : pts) {
    kit_path_point k;
    k.x = p[0], k.y = p[1], k.z = p[2];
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

}  // namespace

// Both keep the plain stage file's areas on paths 0..7 (the camera starts past them).
kit_enm kit_stage13_enm() {
  kit_enm e = kit_stage_enm("");
  e.paths.resize(9);  // the camera starts on path 9
  // The figure: a route loop of seven points across the view, the knife point in front of it and
  // the two rush points.
  const uint32_t route = add_at(e, {{-6, 0, 20}, {-4, 0, 22}, {-2, 0, 20}, {0, 0, 22}, {2, 0, 20}, {4, 0, 22},
                                    {6, 0, 20}, {0, 0, 14}, {-5, 0, 17}, {5, 0, 17}});
  kit_placement figure = character(1, 61, 0, route, 10);
  figure.duration = 45;  // quick between its stops
  kit_enm_add_group(e, 9, {figure, hostage(e, 2, 0, 30, -3, 15), hostage(e, 3, 3, 0, 3, 15),
                           hostage(e, 4, 6, 1, 5, 17)});
  for (int p = 10; p <= 17; ++p) {
    std::vector<kit_placement> g;
    if (p == 13 || p == 14) g.push_back(hostage(e, static_cast<uint8_t>(100 + p), static_cast<uint8_t>(p - 12), 10, 0, 15));
    if (g.empty()) e.paths.resize(static_cast<size_t>(p) + 1);
    else kit_enm_add_group(e, p, g);
  }
  return e;
}

kit_enm kit_stage9_enm() {
  kit_enm e = kit_stage_enm("");
  e.paths.resize(30);  // the camera starts on path 30
  for (int p = 30; p <= 39; ++p) {
    const uint32_t first =
        add_at(e, {{-6, 0, 22}, {-3, 0, 20}, {0, 0, 22}, {3, 0, 20}, {6, 0, 22}, {4, 0, 26}, {-4, 0, 26}});
    kit_enm_add_group(e, p, {character(static_cast<uint8_t>(100 + p), 69, 0, first, 7)});
  }
  e.paths.resize(42);  // the ending paths 40 and 41 hold nobody
  return e;
}
