// Enemy sets of stages 4, 6, 7 and 8 on their camera-path files: the maze boss on every maze
// path, the ride's path-mode markers and walkers, the last boss in each fight area, and the quad
// walker's salvo followed by the incoming missiles. The figures stand in front of the camera
// (toward +z), nearer than the stage's first walls; model entries from 6 on are the stage's own
// types (listed in eset_pack.bin).
#include "tools/datakit/eset_kit.h"

#include <cstring>

namespace {

constexpr uint8_t kOwn = 6;  // the first model entry after the six every set lists

kit_placement object(uint8_t id, uint8_t row, uint8_t model, uint8_t move, uint8_t path_mode, uint32_t first,
                     uint16_t n) {
  return kit_object_placement(id, kc_eo, row, model, move, path_mode, first, n);
}

// A group at each marker index below `markers` (empty but the first unless given).
void groups(kit_enm &e, int path, std::vector<std::vector<kit_placement>> g, size_t markers) {
  g.resize(markers);
  for (const auto &one : g) kit_enm_add_group(e, path, one);
}

// Paths 0..7 keep a soldier each at marker 0 (the files' common shape); the late stages'
// cameras never ride them.
void unused_paths(kit_enm &e, int from, int below) {
  for (int p = from; p < below; ++p) {
    kit_placement s;
    s.identity = s.id = static_cast<uint8_t>(100 + p);
    s.model_entry = ke_enemy00;
    s.category = kc_er;
    s.first_point = kit_enm_add_points(e, 2, 2.0f, 0, 15.0f, 1.0f);
    s.path_count = 2;
    s.delete_cond = 1;
    kit_enm_add_group(e, p, {s});
  }
}

// Stage 4: a rotor craft crossing the run-in; the boss on every maze path (nine points ahead,
// one more than its longest script reaches; path 13's one short), and in area 15 the posed boss
// rows by MOVE 0..2.
kit_enm stage4() {
  kit_enm e;
  unused_paths(e, 0, 8);
  kit_placement rotor = object(1, 10, kOwn + 1, 0, 1, kit_enm_add_points(e, 60, 12.0f, 5.0f, 10.0f, 0.0f), 60);
  for (int i = 0; i < 60; ++i) e.points[rotor.first_point + static_cast<uint32_t>(i)].x = 12.0f - 0.4f * i;
  groups(e, 8, {{rotor}}, 2);
  for (int p = 9; p < 30; ++p) {
    if (p == 9) {
      groups(e, p, {}, 1);
      continue;
    }
    const uint16_t n = p == 13 ? 8 : 9;
    kit_placement boss = object(static_cast<uint8_t>(p), 8, kOwn, 0, 0, kit_enm_add_points(e, n, -1.0f, 0.0f, 11.0f, 0.6f), n);
    std::vector<kit_placement> g = {boss};
    if (p == 15)
      for (uint8_t m = 0; m < 3; ++m)
        g.push_back(object(static_cast<uint8_t>(40 + m), 9, kOwn, m, 0,
                           kit_enm_add_points(e, 1, -4.0f + 4.0f * m, 0.0f, 10.0f, 0.0f), 1));
    groups(e, p, {g}, 1);
  }
  return e;
}

// Stage 6: a path-mode marker on every path (modes 0..4 in turn, path 8 switching) and a walker
// (rows 21 and 23 in turn, every MOVE, speeds 0..7 and 9, both ground bytes); path 2's row 21
// has one point, path 5's row 23 rides path mode 0.
kit_enm stage6() {
  kit_enm e;
  static const uint8_t kModes[10] = {3, 0, 1, 2, 3, 4, 0, 1, 3, 0};
  static const uint8_t kSpeeds[10] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 2};
  for (int p = 0; p < 10; ++p) {
    kit_placement mark = object(static_cast<uint8_t>(10 + p), 26, 0xFF, kModes[p], 0, kit_enm_add_points(e, 1, 0, 0, 5, 0), 1);
    mark.delete_cond = 1;
    const uint16_t n = p == 2 ? 1 : 4;
    const float x = p % 2 ? 1.5f : -2.5f;
    kit_placement walker = object(static_cast<uint8_t>(30 + p), p % 2 ? 23 : 21, kOwn, static_cast<uint8_t>(p % 8),
                                  p == 5 ? 0 : 1, kit_enm_add_points(e, n, x, 0.0f, 10.0f, -1.5f), n);
    walker.byte7 = kSpeeds[p];
    walker.ground_flag = static_cast<uint8_t>(p & 1);
    groups(e, p, {{mark, walker}}, 2);
  }
  return e;
}

// Stage 7: the last boss in each fight area (paths 8..12, one per marker), soldiers 1..8 in
// area 36, and its second form in the final phase's first area.
kit_enm stage7() {
  kit_enm e;
  unused_paths(e, 0, 8);
  auto boss = [&e](uint8_t id) {
    return object(id, 24, kOwn, 0, 1, kit_enm_add_points(e, 200, -1.0f, 0.0f, 6.0f, 0.02f), 200);
  };
  std::vector<kit_placement> area36 = {boss(36)};
  for (uint8_t s = 1; s <= 8; ++s) {
    kit_placement man;
    man.identity = man.id = s;
    man.model_entry = ke_enemy00;
    man.category = kc_er;
    man.first_point = kit_enm_add_points(e, 2, -3.0f + 0.7f * s, 0, 8.0f, 0.5f);
    man.path_count = 2;
    man.delete_cond = 1;
    area36.push_back(man);
  }
  groups(e, 8, {{boss(35)}, area36}, 2);
  groups(e, 9, {{boss(37)}, {boss(38)}}, 2);
  groups(e, 10, {{boss(39)}, {boss(40)}}, 2);
  groups(e, 11, {{boss(41)}, {boss(42)}}, 2);
  groups(e, 12, {{boss(43)}}, 1);
  for (int p = 13; p < 20; ++p) groups(e, p, {}, 1);
  // The second form walks long enough to hold the camera on path 20 until the final phase's
  // countdown (3600 frames) runs out, unless it is shot first.
  kit_placement second = boss(44);
  second.first_point = kit_enm_add_points(e, 3700, -1.0f, 0.0f, 6.0f, 0.001f);
  second.path_count = 3700;
  groups(e, 20, {{second}, {}, {}}, 3);
  return e;
}

// Stage 8: the quad walker on path 0 (beyond where its long path ends), four shootable incoming
// missiles (MOVE 1) on path 1, released a few frames apart from beyond path 0's end. The two that
// set the ground on fire (MOVE 2) have no hit shape and always arrive, so they fly on exit path 3
// (after one got through), where arriving counts for nothing: on path 1 they would make the
// players' exit 2 impossible.
kit_enm stage8() {
  kit_enm e;
  e.path_sets = {{-1, -1.5f, 24, 0, 0, 0}, {-1, -1.5f, 24, 0, 0, 0}};  // the quad walker's stand
  unused_paths(e, 4, 8);
  kit_placement quad = object(1, 25, kOwn, 0, 2, kit_enm_add_points(e, 1, -1.0f, -1.5f, 24.0f, 0.0f), 1);
  quad.delete_cond = 2;  // NEXT: gone once the camera leaves its area, or it would hold path 1's clear
  groups(e, 0, {{quad}}, 1);
  std::vector<kit_placement> missiles, fire;
  for (int i = 0; i < 6; ++i) {
    const float x = -3.0f + 1.0f * i;
    const bool shootable = i % 3 != 2;
    kit_placement m = object(static_cast<uint8_t>(10 + i), 27, kOwn + 1, shootable ? 1 : 2, 1,
                             kit_enm_add_points(e, 60, x, 2.0f, 45.0f, -0.65f), 60);
    m.wait_type = 1;  // released by a timer
    m.wait_value = static_cast<uint16_t>(shootable ? 10 + 20 * i : 10 * i);
    (shootable ? missiles : fire).push_back(m);
  }
  groups(e, 1, {missiles}, 1);
  groups(e, 2, {}, 2);
  groups(e, 3, {fire}, 2);
  return e;
}

}  // namespace

bool kit_late_stage_enm(const std::string &name, kit_enm *out) {
  if (name == "S5A_enemy.enm") *out = stage4();
  else if (name == "S7A_enemy.enm") *out = stage6();
  else if (name == "S8A_enemy.enm") *out = stage7();
  else if (name == "S9A_enemy.enm") *out = stage8();
  else return false;
  return true;
}
