// The kit's enemy-set files (".enm"): placements, path points, path sets and one group table per
// camera path, written field by field from the file layout. The stage files, the attract file
// "R00_enemy.enm", the shooting range of "S3_enemy.enm" and the broken variants the loader must
// refuse; tests and the fuzzer build theirs with the same writer.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct kit_placement {
  uint8_t identity = 0, id = 0, model_entry = 0, category = 0, move = 0, act_no = 0, gp = 0, byte7 = 0;
  uint8_t dir_flags = 0, dir_flags_e = 0;
  uint16_t wait_value = 0;
  uint8_t delete_cond = 0, byte13 = 0, byte14 = 0;
  uint8_t visible_waiting = 0, wait_type = 0, keep_angles = 0, path_mode = 0, sure_shot = 0, ground_flag = 0;
  uint8_t buka = 0, byte22 = 0, byte23 = 0;
  uint16_t duration = 0, path_count = 1;
  uint32_t first_point = 0;
};

struct kit_path_point {
  uint16_t ax = 0, ay = 0, az = 0;  // 360/4095-degree units, 0..4094
  float x = 0, y = 0, z = 0;
};

struct kit_group {
  uint16_t count = 0;
  uint32_t first = 0;
};

struct kit_enm {
  std::vector<std::vector<kit_group>> paths;  // group table of each camera path, by marker index
  std::vector<kit_placement> placements;
  std::vector<kit_path_point> points;
  std::vector<std::array<float, 6>> path_sets;  // x, y, z, angles in degrees
};

// Category numbers of the placement byte 3.
enum kit_category : uint8_t {
  kc_er, kc_ep, kc_eo, kc_pr, kc_po, kc_nr, kc_no, kc_gr, kc_go, kc_i, kc_ef, kc_ap, kc_o, kc_off, kc_on,
};
// Entries of the kit's enemy-set model list (eset_pack.bin).
enum kit_eset_item : uint8_t {
  ke_enemy00 = 0, ke_enemy02 = 1, ke_limb = 2, ke_dog = 3, ke_target01 = 4, ke_target02 = 5,
  // "S3_enemy" only.
  ke_car1 = 6, ke_car2 = 7, ke_heli1 = 8, ke_heli2 = 9, ke_boat1 = 10, ke_misl1 = 11, ke_quad1 = 12, ke_walk2 = 13,
};

std::vector<uint8_t> kit_enm_file(const kit_enm &e);
// Appends a group of placements to path p's table (at the next marker index).
void kit_enm_add_group(kit_enm &e, int path, const std::vector<kit_placement> &group);
// Adds n path points on a line and returns the first index.
uint32_t kit_enm_add_points(kit_enm &e, int n, float x, float y, float z, float step_z);

// An "ap" gate holding the camera at its area's marker until the area's enemies are gone, on one
// point at z ahead.
kit_placement kit_gate_placement(kit_enm &e, uint8_t id, float z);
// A placement of `category` riding its points (path mode 0/1) or a path set (2), kept for the
// whole area, shown while it waits.
kit_placement kit_object_placement(uint8_t id, uint8_t category, uint8_t row, uint8_t model, uint8_t move,
                                   uint8_t path_mode, uint32_t first, uint16_t n);
// "S2A_enemy.enm": stage 1's boss on each path of its arena.
kit_enm kit_s2a_enm();
// Stage 2's walker boss and its showing placement on the first path of the camera's route.
void kit_s3_boss_groups(kit_enm &e);
// "S6A_enemy.enm": stage 5's defence, soldiers whose routes end at the line the camera holds.
kit_enm kit_s6a_enm();

// The enemy-set file names of the stage rows (play and demo), "D03O_enemy.enm" and "R00_enemy.enm".
std::vector<std::string> kit_enm_names();
kit_enm kit_stage_enm(const std::string &name);
// The switch of the demonstration sets ("D*"): an off switch with placement id 'c' in the group of
// the demo path's second route path, waiting kit_demo_end_wait frames.
void kit_add_demo_end(kit_enm &e);
constexpr int kit_demo_end_wait = 30;
kit_enm kit_soldier_enm();  // "S4A_enemy.enm": the soldier families
kit_enm kit_stage13_enm();  // "S14A_enemy.enm": the stage-13 target figure and hostages, paths 9..17
kit_enm kit_stage9_enm();   // "S10A_enemy.enm": the mission target on paths 30..39
// Adds the walking robots of "S2A", "S6A" and "S7A" to the set of that file name (others: none).
void kit_add_robots(const std::string &name, kit_enm &e);
// The sets of stages 4, 6, 7 and 8 ("S5A", "S7A", "S8A", "S9A"); false for other names.
bool kit_late_stage_enm(const std::string &name, kit_enm *out);
// The sets of stages 12 and 14 ("S13A", "S15A"); false for other names.
bool kit_last_boss_enm(const std::string &name, kit_enm *out);
// Stage 2's file; with vehicles_first its vehicles join the first area (every whole-program run
// plays that area, and the software renderer pays for their smoke and flames, so only the runs
// that look at them ask for it).
kit_enm kit_s3_enm(bool vehicles_first = false);
// The vehicles of stage 2 (ids from 60) in front of the camera at the origin: those of an area
// held until clear (cars driving segments at speeds 90 and 0, on point angles or not, a car
// hopping to its crash, the armoured car, a "SHIP" ship) and into `later` those of an unheld area
// (friendly and neutral cars, a looping helicopter, the gunship, "SHIP" objects by MOVE 1, 2, 4,
// 5 and 6, the tank body and the quad walker).
std::vector<kit_placement> kit_s3_vehicles(kit_enm &e, std::vector<kit_placement> *later);

struct kit_enm_variant {
  const char *name;
  const char *field;  // the field the loader names ("" when the file is kept)
};
const std::vector<kit_enm_variant> &kit_broken_enm_variants();
std::vector<uint8_t> kit_broken_enm(const std::string &variant);

// Writes data/eset/<name> for every name of kit_enm_names.
bool kit_write_enm_files(const std::filesystem::path &data_dir);
