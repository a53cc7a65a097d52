// The layout shared by the camera paths and enemy sets of stage ids 12 (the helicopter,
// "S13A") and 14 (the walker, "S15A"): each path's areas in the order the camera rides them, with
// the keys each area lasts. Every path runs from z = 0 toward +z at 0.02 a key (the camera moves
// two keys a frame), so a figure placed by an area's key stays in front of the camera.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

struct kit_area_span {
  uint8_t area;
  uint32_t keys;  // from the marker before to this area's own
};
struct kit_boss_path {
  int path;
  std::vector<kit_area_span> areas;
  std::vector<int> branches;  // empty: the route ends
};

constexpr uint32_t kit_boss_first_marker = 4;  // keys before every path's first area, and after its last
constexpr float kit_boss_key_z = 0.02f;        // z per key
// The camera's height: stage 14's rides level with the walker's rider.
constexpr float kit_last_boss_camera_y(int stage_id) { return stage_id == 14 ? 4.0f : 1.6f; }
// The paths' x: stage 14's run beside the stage's prop walls (x within 8, z from 12 on).
constexpr float kit_last_boss_x(int stage_id) { return stage_id == 14 ? 14.0f : 0.0f; }

// Stage id 12: the run-in (path 8: areas 0..15 and the strafe's area 31), the helicopter's areas
// 16..28 on path 9 (which loops until the helicopter falls) and the fall on path 13 (area 30).
// Stage id 14: the run-in (path 0: areas 0..3), the walker's areas 17..27 and the flight over 28
// and 29 (path 1), path 2 (the exit, its first marker in area 28) and the demonstration's path 5.
namespace kit_last_boss_detail {

inline std::vector<kit_area_span> spans(std::initializer_list<uint8_t> areas, uint32_t keys) {
  std::vector<kit_area_span> v;
  for (uint8_t a : areas) v.push_back({a, keys});
  return v;
}

inline std::vector<kit_boss_path> stage12() {
  std::vector<kit_area_span> run_in = spans({0, 1, 2, 3, 4, 5, 6, 10, 11, 14, 15}, 24);
  run_in.push_back({31, 80});  // the scripted strafe (frames 1..15) and its caption at frame 30
  // The helicopter's areas: each lasts 40 frames past its last event.
  static const std::pair<uint8_t, uint32_t> kFrames[] = {{16, 60}, {17, 60}, {18, 440}, {19, 240}, {20, 100},
                                                         {21, 310}, {22, 340}, {23, 100}, {24, 100}, {25, 100},
                                                         {26, 310}, {27, 340}, {28, 100}};
  std::vector<kit_area_span> fight;
  for (const auto &[area, frames] : kFrames) fight.push_back({area, 2 * frames});
  return {{8, run_in, {9}}, {9, fight, {9}}, {13, {{30, 400}}, {}}};
}

inline std::vector<kit_boss_path> stage14() {
  std::vector<kit_area_span> fight = spans({17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}, 120);
  fight.push_back({28, 200});
  fight.push_back({29, 200});
  return {{0, spans({0, 1, 2, 3}, 40), {1}},
          {1, fight, {}},
          {2, {{28, 60}, {29, 60}}, {}},
          {3, {{3, 40}}, {}},
          {4, {{4, 40}}, {}},
          {5, {{28, 60}}, {}}};
}

}  // namespace kit_last_boss_detail

inline const std::vector<kit_boss_path> &kit_last_boss_paths(int stage_id) {
  using namespace kit_last_boss_detail;
  static const std::vector<kit_boss_path> s12 = stage12(), s14 = stage14(), none;
  return stage_id == 12 ? s12 : stage_id == 14 ? s14 : none;
}

// The key at which an area starts on its path (-1: not on it): the camera heads for the area's
// marker from there, and its groups come out.
inline int64_t kit_last_boss_marker_key(const kit_boss_path &p, uint8_t area) {
  int64_t key = kit_boss_first_marker;
  for (const kit_area_span &s : p.areas) {
    if (s.area == area) return key;
    key += s.keys;
  }
  return -1;
}

