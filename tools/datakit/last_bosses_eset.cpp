// The enemy sets of stage ids 12 ("S13A_enemy.enm": the helicopter in each of its areas, the
// passing helicopters, the friendly ones the timeline removes, and the fall on path 13) and 14
// ("S15A_enemy.enm": the walker in each of its areas, the riders over the flight). Placed by the
// camera's key at each area's marker (the shared layout), ahead of the camera (+z).
#include "tools/datakit/eset_kit.h"
#include "tools/datakit/last_bosses_kit.h"

#include <cmath>

namespace {

constexpr uint8_t kOwn = 6;  // the set's own model after the six common items
constexpr uint16_t kFacingCamera = 2047;  // 180 degrees in 360/4095 units

float camera_z(int64_t key) { return kit_boss_key_z * static_cast<float>(key); }

// n points of a path through (x(t), y(t), z(t)) for t = 0..n-1, facing the camera.
template <typename F> uint32_t add_curve(kit_enm &e, int n, F at) {
  const uint32_t first = static_cast<uint32_t>(e.points.size());
  for (int t = 0; t < n; ++t) {
    kit_path_point p;
    const std::array<float, 3> v = at(t);
    p.x = v[0], p.y = v[1], p.z = v[2];
    p.ay = kFacingCamera;
    e.points.push_back(p);
  }
  return first;
}

kit_placement row(uint8_t id, uint8_t category, uint8_t act, uint8_t model, uint8_t move, uint8_t path_mode,
                  uint32_t first, uint16_t n) {
  return kit_object_placement(id, category, act, model, move, path_mode, first, n);
}

kit_placement soldier(uint8_t id, uint8_t category, kit_enm &e, float x, float z) {
  kit_placement s;
  s.identity = s.id = id;
  s.model_entry = ke_enemy00;
  s.category = category;
  s.first_point = add_curve(e, 2, [x, z](int t) { return std::array<float, 3>{x, 0, z - 0.5f * t}; });
  s.path_count = 2;
  s.delete_cond = 1;
  return s;
}

// Groups of path p at each of its markers (the layout's areas), filled by `area_group`.
template <typename F> void fill_path(kit_enm &e, const kit_boss_path &p, F area_group) {
  for (const kit_area_span &s : p.areas)
    kit_enm_add_group(e, p.path, area_group(s.area, kit_last_boss_marker_key(p, s.area), s.keys));
}

// Every path the camera never rides keeps an empty group at marker 0 (the files' common shape:
// paths 0..7 at least).
void empty_groups(kit_enm &e) {
  if (e.paths.size() < 8) e.paths.resize(8);
  for (size_t p = 0; p < e.paths.size(); ++p)
    if (e.paths[p].empty()) kit_enm_add_group(e, static_cast<int>(p), {});
}

// Stage 12. In each of areas 16..28 the helicopter (row 22, MOVE 0) sweeps from side to side ahead
// of the camera and leaves 20 frames before the camera's next marker; passers-by (MOVE 1, and
// one MOVE 2) cross areas 5, 10 and 11, friendly ones (po ids 70 and 71) areas 1 and 3.
kit_enm stage12() {
  kit_enm e;
  e.paths.resize(14);
  auto heli = [&e](uint8_t id, uint8_t category, uint8_t move, int64_t key, int frames, float height) {
    const float z0 = camera_z(key);
    const uint32_t first = add_curve(e, frames, [z0, height](int t) {
      const float s = std::sin(6.2831853f * static_cast<float>(t) / 160.0f);
      return std::array<float, 3>{7.0f * s, height + 0.8f * s * s, z0 + kit_boss_key_z * 2 * t + 18.0f};
    });
    return row(id, category, 22, kOwn, move, 1, first, static_cast<uint16_t>(frames));
  };
  auto passer = [&e](uint8_t id, uint8_t category, uint8_t move, int64_t key) {
    const float z0 = camera_z(key);
    const uint32_t first = add_curve(e, 30, [z0](int t) {
      return std::array<float, 3>{-20.0f + 1.4f * t, 7.0f, z0 + 30.0f};
    });
    return row(id, category, 22, kOwn, move, 1, first, 30);
  };
  const std::vector<kit_boss_path> &layout = kit_last_boss_paths(12);
  fill_path(e, layout[0], [&](uint8_t area, int64_t key, uint32_t) {
    std::vector<kit_placement> g;
    if (area == 1) g.push_back(passer(70, kc_po, 1, key));
    if (area == 3) g.push_back(passer(71, kc_po, 1, key));
    if (area == 5 || area == 10) g.push_back(passer(static_cast<uint8_t>(40 + area), kc_eo, 1, key));
    if (area == 11) g.push_back(passer(51, kc_eo, 2, key));  // MOVE above 1 passes by as 1
    return g;
  });
  fill_path(e, layout[1], [&](uint8_t area, int64_t key, uint32_t keys) {
    std::vector<kit_placement> g = {heli(area, kc_eo, 0, key, static_cast<int>(keys / 2) - 20, 5.0f)};
    if (area == 16) {  // the first helicopter carries a door gunner (its child actor)
      kit_placement gunner = soldier(80, kc_nr, e, 0, 0);  // a rider: it holds no area
      gunner.act_no = 68;
      gunner.move = 1;
      gunner.buka = area;
      g.push_back(gunner);
    }
    return g;
  });
  // The fall: the helicopter placed on path 13 drops from ahead of the camera to the ground.
  const uint32_t fall = add_curve(e, 150, [](int t) {
    const float u = static_cast<float>(t) / 149.0f;
    return std::array<float, 3>{2.0f * u, 6.0f * (1 - u * u), 20.0f + 3.0f * u};
  });
  kit_enm_add_group(e, 13, {row(60, kc_eo, 22, kOwn, 0, 1, fall, 150)});
  empty_groups(e);
  return e;
}

// Stage 14. The walker (row 19) stands on two points 20 ahead of each of areas 17..27, facing
// the camera; a friendly and a neutral soldier (pr, nr) wait in area 28 until area 29 removes them.
kit_enm stage14() {
  kit_enm e;
  e.paths.resize(6);
  const std::vector<kit_boss_path> &layout = kit_last_boss_paths(14);
  for (const kit_boss_path &p : layout)
    fill_path(e, p, [&](uint8_t area, int64_t key, uint32_t) {
      std::vector<kit_placement> g;
      const float z = camera_z(key) + 20.0f, side = kit_last_boss_x(14);
      if (p.path == 1 && area >= 17 && area <= 27) {
        const float x = side + (area % 2 ? -2.0f : 2.0f);
        const uint32_t first = add_curve(e, 2, [x, z](int t) { return std::array<float, 3>{x, 0, z - 1.0f * t}; });
        g.push_back(row(area, kc_eo, 19, kOwn, 0, 0, first, 2));
      }
      if (p.path == 1 && area == 28) {
        g.push_back(soldier(90, kc_pr, e, side - 3.0f, z - 4.0f));
        g.push_back(soldier(91, kc_nr, e, side + 3.0f, z - 4.0f));
      }
      return g;
    });
  empty_groups(e);
  return e;
}

}  // namespace

bool kit_last_boss_enm(const std::string &name, kit_enm *out) {
  if (name == "S13A_enemy.enm") *out = stage12();
  else if (name == "S15A_enemy.enm") *out = stage14();
  else return false;
  return true;
}
