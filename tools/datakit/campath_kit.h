// The kit's camera-path files ("path/*.pat"): numbered paths of 20-byte keys and 16-byte markers
// with two branch blocks each, written field by field from the file layout. The play and demo
// files of every stage row, the attract's fixed file, and hand-made files for the tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct kit_key {
  uint16_t ax, ay, az;  // 1/128 degree
  float x, y, z;
};
struct kit_path {
  std::vector<kit_key> keys;
  std::vector<uint32_t> markers;  // key indices, increasing
  std::vector<uint8_t> marker_byte7;  // one per marker (the area number); missing: 0
  uint32_t branch_count[2] = {0, 0};
  uint32_t branches[2][4] = {};
};
struct kit_campath {
  std::vector<uint32_t> starts = {0, 0};
  std::vector<kit_path> paths;  // indexed by path number
};

std::vector<uint8_t> kit_campath_file(const kit_campath &c);
// A straight path of k keys from (x, y, z0) to (x, y, z1) with the given angles and one marker
// per listed key index (byte 7 = the path number).
kit_path kit_campath_line(int path, int k, float x, float y, float z0, float z1, float ay_degrees,
                          const std::vector<uint32_t> &markers);
// A stage's file: the route's paths chained by branches, the last without, a side path, and for
// stage id 7's play file every path up to 22.
kit_campath kit_stage_campath(int stage_id, bool demo);
// The play files of stage ids 13 (from path 9) and 9 (from path 30, with 40 and 41).
kit_campath kit_figure_campath(int stage_id);
// Every file name of the data set with the stage id it belongs to (-1: the attract's fixed file).
std::vector<std::pair<std::string, int>> kit_campath_names();
constexpr int kit_campath_route_first = 8;
constexpr int kit_campath_route_paths = 4;
constexpr int kit_campath_route_keys = 150;  // per route path: 75 frames at 200 a frame
// Stage id 1's play file: the approach, the boss's entrance and the arena network.
kit_campath kit_stage1_campath();
// Stage 5's defence: approach, the held line, onward when cleared, back after a breakthrough.
kit_campath kit_stage5_campath();
bool kit_write_campath_files(const std::filesystem::path &data_dir);
// The play files of stages 4, 6, 7 and 8 (their maze, ride, fight areas and missile defence);
// false for other stages.
bool kit_late_stage_campath(int stage_id, kit_campath *out);
// The play files of stage ids 12 and 14 (the helicopter's and the walker's areas); false for
// other stages.
bool kit_last_boss_campath(int stage_id, kit_campath *out);
