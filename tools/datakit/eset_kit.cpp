// Enemy-set files written field by field.
#include "tools/datakit/eset_kit.h"

#include "tools/datakit/bytes.h"
#include "tools/datakit/campath_kit.h"

#include <cmath>
#include <fstream>

namespace {

void put_placement(std::vector<uint8_t> &b, const kit_placement &p) {
  kit_put8(b, p.identity), kit_put8(b, p.id), kit_put8(b, p.model_entry), kit_put8(b, p.category);
  kit_put8(b, p.move), kit_put8(b, p.act_no), kit_put8(b, p.gp), kit_put8(b, p.byte7);
  kit_put8(b, p.dir_flags), kit_put8(b, p.dir_flags_e), kit_put16(b, p.wait_value);
  kit_put8(b, p.delete_cond), kit_put8(b, p.byte13), kit_put8(b, p.byte14), kit_put8(b, p.visible_waiting);
  kit_put8(b, p.wait_type), kit_put8(b, p.keep_angles), kit_put8(b, p.path_mode), kit_put8(b, p.sure_shot);
  kit_put8(b, p.ground_flag), kit_put8(b, p.buka), kit_put8(b, p.byte22), kit_put8(b, p.byte23);
  kit_put16(b, p.duration), kit_put16(b, p.path_count), kit_put32(b, p.first_point);
}

void put_point(std::vector<uint8_t> &b, const kit_path_point &p) {
  for (int i = 0; i < 6; i++) kit_put8(b, 0);
  kit_put16(b, p.ax), kit_put16(b, p.ay), kit_put16(b, p.az);
  kit_putf(b, p.x), kit_putf(b, p.y), kit_putf(b, p.z);
}

kit_placement soldier(uint8_t id, uint32_t point, uint16_t n) {
  kit_placement p;
  p.identity = id;
  p.id = id;
  p.model_entry = ke_enemy00;
  p.category = kc_er;
  p.act_no = 0;
  p.first_point = point;
  p.path_count = n;
  return p;
}
}  // namespace

std::vector<uint8_t> kit_enm_file(const kit_enm &e) {
  std::vector<uint8_t> b;
  const size_t paths = e.paths.size();
  kit_put32(b, 0x4D4E45u), kit_put32(b, 1);  // not read by the game
  kit_put32(b, 0), kit_put32(b, 0), kit_put32(b, 0);
  for (size_t p = 0; p < paths; p++) kit_put32(b, 0);
  for (size_t p = 0; p < paths; p++) {
    kit_set32(b, 0x14 + 4 * p, static_cast<uint32_t>(b.size()));
    kit_put32(b, static_cast<uint32_t>(e.paths[p].size()));  // not read
    for (const kit_group &g : e.paths[p]) kit_put16(b, 0), kit_put16(b, g.count), kit_put32(b, g.first);
  }
  kit_set32(b, 0x10, static_cast<uint32_t>(b.size()));
  for (const kit_placement &p : e.placements) put_placement(b, p);
  kit_set32(b, 0x0C, static_cast<uint32_t>(b.size()));
  for (const kit_path_point &p : e.points) put_point(b, p);
  const size_t table = b.size();
  kit_set32(b, 0x08, static_cast<uint32_t>(table));
  kit_put32(b, static_cast<uint32_t>(e.path_sets.size()));
  for (size_t i = 0; i < e.path_sets.size(); i++) kit_put32(b, 0);
  for (size_t i = 0; i < e.path_sets.size(); i++) {
    kit_set32(b, table + 4 + 4 * i, static_cast<uint32_t>(b.size() - table));
    kit_put32(b, 0);
    for (float f : e.path_sets[i]) kit_putf(b, f);
  }
  return b;
}

void kit_enm_add_group(kit_enm &e, int path, const std::vector<kit_placement> &group) {
  if (e.paths.size() <= static_cast<size_t>(path)) e.paths.resize(static_cast<size_t>(path) + 1);
  e.paths[static_cast<size_t>(path)].push_back({static_cast<uint16_t>(group.size()), static_cast<uint32_t>(e.placements.size())});
  e.placements.insert(e.placements.end(), group.begin(), group.end());
}

uint32_t kit_enm_add_points(kit_enm &e, int n, float x, float y, float z, float step_z) {
  const uint32_t first = static_cast<uint32_t>(e.points.size());
  for (int i = 0; i < n; i++) {
    kit_path_point p;
    p.x = x;
    p.y = y;
    p.z = z + step_z * static_cast<float>(i);
    p.ay = static_cast<uint16_t>((2048 + 512 * i) % 4095);
    e.points.push_back(p);
  }
  return first;
}

std::vector<std::string> kit_enm_names() {
  static const char *const stems[] = {
      "S13A", "S2A",  "S3",   "S4A",  "S5A",  "S6A",  "S7A",  "S8A",  "S9A",  "S10A", "S14A", "S15A",
      "S1A",  "S4C",  "S99",  "D13B", "D02B", "D03B", "D04B", "D05B", "D06B", "D07B", "D08B", "D09B",
      "D10B", "D11B", "D12B", "D14B", "D15B", "D91B", "D92B", "D93B", "D94B", "D03O", "R00"};
  std::vector<std::string> out;
  for (const char *s : stems) out.push_back(std::string(s) + "_enemy.enm");
  return out;
}

// A stage file: a group for each of paths 0..7 (marker index 0) whose placements cover every
// delete condition, wait type, player-count group and direction group, all of existing kinds.
namespace {
kit_enm stage_set(const std::string &name);
}  // namespace

kit_enm kit_stage_enm(const std::string &name) {
  kit_enm e = stage_set(name);
  kit_add_robots(name, e);
  if (name[0] == 'D') kit_add_demo_end(e);
  return e;
}

void kit_add_demo_end(kit_enm &e) {
  // The demo path starts on the first route path; the switch comes with the area change onto the
  // next one and lets the demonstration end a second later.
  kit_placement end;
  end.identity = end.id = 'c';
  end.category = kc_off;
  end.model_entry = 0xFF;
  end.delete_cond = 2;
  end.wait_type = 1;                      // frames after the spawn,
  end.wait_value = 2 * kit_demo_end_wait;  // counted against half the stored value
  end.first_point = kit_enm_add_points(e, 1, 0, 0, -20, 0);
  kit_enm_add_group(e, kit_campath_route_first + 1, {end});
}

namespace {
kit_enm stage_set(const std::string &name) {
  if (name == "S3_enemy.enm") return kit_s3_enm();
  if (name == "S4A_enemy.enm") return kit_soldier_enm();
  if (name == "S14A_enemy.enm") return kit_stage13_enm();
  if (name == "S10A_enemy.enm") return kit_stage9_enm();
  if (name == "S2A_enemy.enm") return kit_s2a_enm();
  if (name == "S6A_enemy.enm") return kit_s6a_enm();
  kit_enm e;
  if (kit_late_stage_enm(name, &e)) return e;
  if (kit_last_boss_enm(name, &e)) return e;
  e.path_sets = {{0, 0, -20, 0, 180, 0}, {4, 0, -24, 0, 90, 0}, {-4, 0, -28, 0, 270, 0}};
  for (int p = 0; p < 8; p++) {
    const float z = -15.0f - 5.0f * static_cast<float>(p);
    kit_placement a = soldier(static_cast<uint8_t>(10 + p), kit_enm_add_points(e, 2 + p % 3, 2.0f, 0, z, -1.0f),
                              static_cast<uint16_t>(2 + p % 3));
    a.gp = static_cast<uint8_t>(p % 4);
    a.delete_cond = static_cast<uint8_t>(p % 7);
    a.wait_type = static_cast<uint8_t>(p);
    a.wait_value = static_cast<uint16_t>(10 + p);
    a.dir_flags = static_cast<uint8_t>(p & 1 ? 0x5A : 0xA5);
    a.dir_flags_e = static_cast<uint8_t>(1 << (p & 3));
    a.ground_flag = static_cast<uint8_t>(p & 1);
    a.keep_angles = static_cast<uint8_t>(p & 2 ? 1 : 0);
    a.sure_shot = static_cast<uint8_t>(p == 3);
    a.path_mode = static_cast<uint8_t>(p & 1);
    kit_placement b;
    b.identity = b.id = static_cast<uint8_t>(30 + p);
    b.category = kc_eo;
    b.act_no = 7;  // an object without behaviour
    b.model_entry = ke_target01;
    b.path_mode = 2;
    b.path_count = static_cast<uint16_t>(p % 3);
    b.delete_cond = static_cast<uint8_t>((p + 3) % 7);
    b.wait_type = static_cast<uint8_t>(5 + p);
    b.gp = static_cast<uint8_t>((p + 1) % 4);
    kit_placement c;
    c.identity = c.id = static_cast<uint8_t>(50 + p);
    c.category = kc_ef;
    c.act_no = 1;  // an effect slot without behaviour
    c.model_entry = 0xFF;
    c.first_point = kit_enm_add_points(e, 1, -2.0f, 0, z, 0);
    c.delete_cond = p == 7 ? 6 : 2;
    c.wait_type = static_cast<uint8_t>(p == 7 ? 12 : 0);
    kit_enm_add_group(e, p, {a, b, c});
  }
  return e;
}
}  // namespace

// The shooting range: path 0 holds an area gate, two targets with hit meshes and a soldier;
// path 1 a switch that hides display group 5, an emitter and the vehicles (in path 0 instead
// when asked); paths 2..7 one soldier each.
kit_enm kit_s3_enm(bool vehicles_first) {
  kit_enm e;
  e.path_sets = {{-3, 1, -12, 0, 0, 0}, {3, 1, -12, 0, 0, 0}, {2, -2.5f, -8, 0, 0, 0}};
  const kit_placement gate = kit_gate_placement(e, 1, -10);
  kit_placement t1;
  t1.identity = t1.id = 2;
  t1.category = kc_eo;
  t1.act_no = 7;
  t1.model_entry = ke_target01;
  t1.path_mode = 2;
  t1.path_count = 0;
  t1.delete_cond = 1;
  t1.visible_waiting = 1;
  kit_placement t2 = t1;
  t2.identity = t2.id = 3;
  t2.model_entry = ke_target02;
  t2.path_count = 1;
  kit_placement man = soldier(4, kit_enm_add_points(e, 3, 0, 0, -14, -1.0f), 3);
  man.delete_cond = 1;
  man.dir_flags = 0x0F;
  // A truck with a rifleman standing on it, and an extra life floating in front of the camera.
  kit_placement truck;
  truck.identity = truck.id = 7;
  truck.category = kc_eo;
  truck.act_no = 0;  // a vehicle row: it leaves WAIT, so its rider finds it
  truck.model_entry = ke_car1;
  truck.path_mode = 2;
  truck.path_count = 2;  // near the camera: its rider's bullets arrive within the first seconds
  truck.delete_cond = 1;
  truck.visible_waiting = 1;
  kit_placement rider = soldier(8, kit_enm_add_points(e, 1, 0, 0, -12, 0), 1);
  rider.act_no = 68;
  rider.move = 1;
  rider.buka = 7;
  rider.delete_cond = 1;
  kit_placement life;
  life.identity = life.id = 9;
  life.category = kc_i;
  life.act_no = 7;  // shield repair: shown in every region
  life.model_entry = 0xFF;
  life.delete_cond = 1;
  life.wait_type = 1;  // out once the HUD shows
  life.wait_value = 100;
  life.first_point = kit_enm_add_points(e, 1, 0, 0, -5, 0);
  std::vector<kit_placement> area0 = {gate, t1, t2, man, truck, rider, life}, area1;
  const std::vector<kit_placement> held = kit_s3_vehicles(e, &area1);
  if (vehicles_first) {
    area0.insert(area0.end(), held.begin(), held.end());
    area0.insert(area0.end(), area1.begin(), area1.end());
    area1.clear();
  } else {
    area1.insert(area1.begin(), held.begin(), held.end());
  }
  kit_enm_add_group(e, 0, area0);
  kit_placement off;
  off.identity = off.id = 5;
  off.category = kc_off;
  off.move = 5;  // display group 5
  off.model_entry = 0xFF;
  off.delete_cond = 2;
  off.first_point = kit_enm_add_points(e, 1, 0, 0, -20, 0);
  kit_placement emitter = off;
  emitter.identity = emitter.id = 6;
  emitter.category = kc_ef;
  emitter.act_no = 0;
  emitter.move = 0;
  area1.insert(area1.begin(), {off, emitter});
  kit_enm_add_group(e, 1, area1);
  kit_s3_boss_groups(e);
  for (int p = 2; p < 8; p++)
    kit_enm_add_group(e, p, {soldier(static_cast<uint8_t>(10 + p), kit_enm_add_points(e, 2, 1, 0, -25.0f - 5.0f * p, -1), 2)});
  return e;
}

namespace {
// Points from a to b, n of them; angles (360/4095 units) of the heading, or 0 without.
uint32_t add_line(kit_enm &e, int n, float ax, float ay, float az, float bx, float by, float bz, bool angles) {
  const uint32_t first = static_cast<uint32_t>(e.points.size());
  const float yaw = std::atan2(bx - ax, bz - az) * 57.29578f;
  const uint16_t ay16 = static_cast<uint16_t>(std::lround((yaw < 0 ? yaw + 360 : yaw) / (360.0f / 4095.0f)) % 4095);
  for (int i = 0; i < n; i++) {
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0;
    kit_path_point p;
    p.x = ax + (bx - ax) * t, p.y = ay + (by - ay) * t, p.z = az + (bz - az) * t;
    p.ay = angles ? ay16 : 0;
    e.points.push_back(p);
  }
  return first;
}

}  // namespace

kit_placement kit_gate_placement(kit_enm &e, uint8_t id, float z) {
  kit_placement gate;
  gate.identity = gate.id = id;
  gate.category = kc_ap;
  gate.act_no = 0;
  gate.move = 0;  // open when the area's enemies are gone
  gate.model_entry = 0xFF;
  gate.delete_cond = 3;
  gate.first_point = kit_enm_add_points(e, 1, 0, 0, z, 0);
  return gate;
}

kit_placement kit_object_placement(uint8_t id, uint8_t category, uint8_t row, uint8_t model, uint8_t move,
                                   uint8_t path_mode, uint32_t first, uint16_t n) {
  kit_placement p;
  p.identity = p.id = id;
  p.category = category;
  p.act_no = row;
  p.model_entry = model;
  p.move = move;
  p.path_mode = path_mode;
  p.first_point = first;
  p.path_count = n;
  p.delete_cond = 3;  // stays for the whole area
  p.visible_waiting = 1;
  return p;
}

namespace {
kit_placement vehicle(uint8_t id, uint8_t category, uint8_t row, uint8_t model, uint8_t move, uint8_t path_mode,
                      uint32_t first, uint16_t n) {
  return kit_object_placement(id, category, row, model, move, path_mode, first, n);
}
}  // namespace

std::vector<kit_placement> kit_s3_vehicles(kit_enm &e, std::vector<kit_placement> *later) {
  std::vector<kit_placement> v;
  // Cars driving segments across the view (speed 90 and 0, point angles on and off) and one
  // hopping to its crash.
  kit_placement fast = vehicle(60, kc_eo, 0, ke_car1, 0, 0, add_line(e, 4, -14, -1.5f, -22, 14, -1.5f, -22, false), 4);
  fast.duration = 90;
  kit_placement slow = vehicle(61, kc_eo, 0, ke_car1, 0, 0, add_line(e, 3, 6, -1.5f, -16, -6, -1.5f, -16, true), 3);
  slow.keep_angles = 1;
  kit_placement crash = vehicle(62, kc_eo, 0, ke_car1, 2, 1, add_line(e, 40, -10, -1.5f, -40, -2, -1.5f, -30, false), 40);
  kit_placement armcar = vehicle(63, kc_eo, 3, ke_car2, 0, 0, add_line(e, 2, 7, -1.5f, -26, 7, -1.5f, -20, true), 2);
  armcar.keep_angles = 1;
  armcar.duration = 30;
  kit_placement ship = vehicle(64, kc_eo, 20, ke_boat1, 0, 1, add_line(e, 60, -20, -2.0f, -60, 20, -2.0f, -60, true), 60);
  ship.keep_angles = 1;
  // Friendly and neutral cars, a looping helicopter and the gunship over the area.
  kit_placement po = vehicle(65, kc_po, 0, ke_car1, 0, 1, add_line(e, 30, 10, -1.5f, -50, -10, -1.5f, -50, false), 30);
  kit_placement no = vehicle(66, kc_no, 0, ke_car1, 0, 0, add_line(e, 2, -8, -1.5f, -12, -8, -1.5f, -30, false), 2);
  kit_placement heli = vehicle(67, kc_eo, 4, ke_heli1, 1, 1, add_line(e, 80, -25, 8, -70, 25, 8, -70, false), 80);
  kit_placement gunship = vehicle(68, kc_eo, 18, ke_heli2, 0, 1, add_line(e, 600, 30, 6, -45, -30, 6, -45, false), 600);
  // "SHIP" objects: a blast object, a launched missile, a gravity crusher, missiles at player 1 and
  // at nobody, all flying in at the camera; the tank body and the quad walker stand further off.
  kit_placement kan = vehicle(69, kc_eo, 20, ke_boat1, 1, 1, add_line(e, 120, -30, 0, -90, -4, 0, -8, false), 120);
  kit_placement launched = vehicle(70, kc_eo, 20, ke_misl1, 2, 1, add_line(e, 140, 30, 4, -90, 1, 0, -2, true), 140);
  launched.keep_angles = 1;
  kit_placement gravity = vehicle(71, kc_eo, 20, ke_boat1, 4, 1, add_line(e, 160, 0, -1.5f, -100, 0, -1.5f, -6, false), 160);
  // The MOVE-5 missile flies in along the right edge of the view.
  const float edge = std::tan(0.69813174f / 2) * 1.3333334f;
  kit_placement missile =
      vehicle(72, kc_eo, 20, ke_misl1, 5, 1, add_line(e, 80, 60 * edge, 0, -60, 1.5f * edge, 0, -1.5f, true), 80);
  missile.keep_angles = 1;
  missile.buka = 1;
  kit_placement miss6 = vehicle(73, kc_eo, 20, ke_misl1, 6, 1, add_line(e, 90, -12, 3, -70, -2, 1, -3, true), 90);
  miss6.keep_angles = 1;
  kit_placement tank = vehicle(74, kc_eo, 5, ke_car1, 0, 1, add_line(e, 100, 15, -1.5f, -35, 15, -1.5f, -80, false), 100);
  kit_placement quad = vehicle(75, kc_eo, 25, ke_quad1, 0, 2, add_line(e, 1, -12, -1.5f, -45, -12, -1.5f, -45, false), 1);
  for (const kit_placement &p : {fast, slow, crash, armcar, ship}) v.push_back(p);
  for (const kit_placement &p : {po, no, heli, gunship, kan, launched, gravity, missile, miss6, tank, quad})
    later->push_back(p);
  return v;
}

const std::vector<kit_enm_variant> &kit_broken_enm_variants() {
  static const std::vector<kit_enm_variant> v = {
      {"offset_past_end", "table offset"},       {"group_table_past_file", "group table offset"},
      {"marker_past_file", "group record"},      {"placements_past_end", "group placements"},
      {"path_point_out_of_range", "path point"}, {"path_set_index_is_count", ""},
      {"model_entry_past_items", "model entry"}, {"too_big", "file size"},
  };
  return v;
}

std::vector<uint8_t> kit_broken_enm(const std::string &v) {
  kit_enm e = kit_s3_enm();
  if (v == "path_set_index_is_count") e.placements[1].path_count = static_cast<uint16_t>(e.path_sets.size());
  if (v == "model_entry_past_items") e.placements[1].model_entry = 200;
  if (v == "path_point_out_of_range") e.placements[3].first_point = static_cast<uint32_t>(e.points.size()) - 1;
  if (v == "placements_past_end") e.paths[1][0].count = 200;
  std::vector<uint8_t> b = kit_enm_file(e);
  if (v == "offset_past_end") kit_set32(b, 0x10, static_cast<uint32_t>(b.size()) + 4);
  if (v == "group_table_past_file") kit_set32(b, 0x14 + 4 * 7, static_cast<uint32_t>(b.size()) + 100);
  if (v == "marker_past_file") {
    // Path 7's table moves to the end of the file with a record cut after 2 bytes; its old place
    // (now the tail of path 6's table) becomes an empty record.
    const size_t old = b[0x30] | b[0x31] << 8 | b[0x32] << 16 | static_cast<size_t>(b[0x33]) << 24;
    for (size_t i = 0; i < 12; i++) b[old + i] = 0;
    kit_set32(b, 0x14 + 4 * 7, static_cast<uint32_t>(b.size()));
    kit_put32(b, 1);
    kit_put16(b, 0);
  }
  if (v == "too_big") b.resize(1500001);
  return b;
}

bool kit_write_enm_files(const std::filesystem::path &data_dir) {
  const auto dir = data_dir / "eset";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const std::string &name : kit_enm_names()) {
    const std::vector<uint8_t> b = kit_enm_file(kit_stage_enm(name));
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) return false;
  }
  return true;
}
