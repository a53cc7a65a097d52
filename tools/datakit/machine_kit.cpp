// The late stages' machines: the escorted tank and the walking robots on motion types of their
// own, and the train cars.
#include "tools/datakit/machine_kit.h"

#include <cmath>

#include "tools/datakit/model_kit.h"

namespace {

struct machine_joint {
  const char *name;
  int depth;
  kit_v3 rest;
  int partner;  // mirror partner
};

// The toe robot (and the tank's body on the same joints): trunk with two gun arms on their
// covers, two legs with a two-piece calf.
const machine_joint k_robo[] = {
    {"N_hip", 0, {0, 2.0f, 0}, 0},          {"N_trunkB", 1, {0, 0.4f, 0}, 1},      {"N_trunkA", 2, {0, 0.5f, 0}, 2},
    {"N_head", 3, {0, 0.6f, 0.2f}, 3},      {"N_lcv", 3, {0.8f, 0.3f, 0}, 8},      {"N_larm", 4, {0.2f, 0, 0}, 9},
    {"N_lforearm", 5, {0, -0.3f, 0.4f}, 10}, {"N_lhand", 6, {0, 0, 0.5f}, 11},     {"N_rcv", 3, {-0.8f, 0.3f, 0}, 4},
    {"N_rarm", 4, {-0.2f, 0, 0}, 5},        {"N_rforearm", 5, {0, -0.3f, 0.4f}, 6}, {"N_rhand", 6, {0, 0, 0.5f}, 7},
    {"N_lthigh", 1, {0.5f, -0.2f, 0}, 16},  {"N_lcalfA", 2, {0, -0.8f, 0.2f}, 17}, {"N_lcalfB", 3, {0, -0.5f, -0.2f}, 18},
    {"N_lfoot", 4, {0, -0.5f, 0}, 19},      {"N_rthigh", 1, {-0.5f, -0.2f, 0}, 12}, {"N_rcalfA", 2, {0, -0.8f, 0.2f}, 13},
    {"N_rcalfB", 3, {0, -0.5f, -0.2f}, 14}, {"N_rfoot", 4, {0, -0.5f, 0}, 15},
};
// The quad robot: the same trunk and arms on four legs.
const machine_joint k_qrobo[] = {
    {"N_hip", 0, {0, 1.8f, 0}, 0},           {"N_trunkB", 1, {0, 0.3f, 0}, 1},       {"N_trunkA", 2, {0, 0.4f, 0}, 2},
    {"N_head", 3, {0, 0.5f, 0.3f}, 3},       {"N_lcv", 3, {0.9f, 0.2f, 0}, 8},       {"N_larm", 4, {0.2f, 0, 0}, 9},
    {"N_lforearm", 5, {0, -0.3f, 0.4f}, 10}, {"N_lhand", 6, {0, 0, 0.5f}, 11},      {"N_rcv", 3, {-0.9f, 0.2f, 0}, 4},
    {"N_rarm", 4, {-0.2f, 0, 0}, 5},         {"N_rforearm", 5, {0, -0.3f, 0.4f}, 6}, {"N_rhand", 6, {0, 0, 0.5f}, 7},
    {"N_lFthigh", 1, {0.9f, -0.2f, 0.9f}, 14}, {"N_lFcalf", 2, {0, -0.8f, 0}, 15},   {"N_rFthigh", 1, {-0.9f, -0.2f, 0.9f}, 12},
    {"N_rFcalf", 2, {0, -0.8f, 0}, 13},      {"N_lBthigh", 1, {0.9f, -0.2f, -0.9f}, 18}, {"N_lBcalf", 2, {0, -0.8f, 0}, 19},
    {"N_rBthigh", 1, {-0.9f, -0.2f, -0.9f}, 16}, {"N_rBcalf", 2, {0, -0.8f, 0}, 17},
};
constexpr int k_joints = 20;  // both types
static_assert(sizeof k_robo / sizeof k_robo[0] == k_joints && sizeof k_qrobo / sizeof k_qrobo[0] == k_joints);

const machine_joint *joints_of(const std::string &type) { return type == "QROBO" ? k_qrobo : k_robo; }

kit_anime_type anime_type(const char *name) {
  const machine_joint *j = joints_of(name);
  kit_anime_type t;
  t.name = name;
  for (int i = 0; i < k_joints; ++i) {
    t.joints.push_back(j[i].name);
    t.depth.push_back(static_cast<int16_t>(j[i].depth));
    t.mirror[0].push_back(static_cast<int16_t>(j[i].partner));
    t.mirror[1].push_back(static_cast<int16_t>(i));
  }
  t.mirror[2] = t.mirror[0];
  return t;
}

// A motion of the machine types: `frames` frames, looping or not, the legs (or arms) swinging;
// with a step the root moves along +z (x for a sideways step) by that much a frame, with a turn
// its root rotation goes to `turn` degrees over the motion (the turns to the left: a turn table
// plays them mirrored for the right).
struct machine_motion {
  const char *type, *name;
  int frames, loop;
  float step, turn;
  bool sideways;
  int swing;  // the joint that swings
};

constexpr machine_motion kMotions[] = {
    // The toe robot's walk and run cycles (the long step at least 29 frames), turns, the right
    // arm's heavy shot, its falls and its stand.
    {"ROBO", "toe_wlks", 20, 0, 0.03f, 0, false, 12},  {"ROBO", "toe_wlkl", 40, 1, 0.06f, 0, false, 12},
    {"ROBO", "toe_wlke", 20, 0, 0.03f, 0, false, 12},  {"ROBO", "toe_runs", 15, 0, 0.08f, 0, false, 12},
    {"ROBO", "toe_runl", 24, 1, 0.15f, 0, false, 12},  {"ROBO", "toe_rune", 15, 0, 0.08f, 0, false, 12},
    {"ROBO", "toe_trn00", 20, 0, 0, 0, false, 12},     {"ROBO", "toe_trn45", 30, 0, 0, -45, false, 12},
    {"ROBO", "toe_trn90", 40, 0, 0, -90, false, 12},    {"ROBO", "toe_rshts", 20, 0, 0, 0, false, 10},
    {"ROBO", "toe_rshte", 20, 0, 0, 0, false, 10},     {"ROBO", "toe_fllbc", 100, 0, 0, 0, false, 2},
    {"ROBO", "toe_fllsd", 100, 0, 0, 0, false, 2},     {"ROBO", "toe_stndp", 30, 1, 0, 0, false, 2},
    {"ROBO", "idle", 16, 1, 0, 0, false, 2},
    // The quad robot: forward and sideways steps, its turn and stand, and the same heavy shot
    // and falls.
    {"QROBO", "wlko3_start", 20, 0, 0.03f, 0, false, 12}, {"QROBO", "wlko3_loop", 40, 1, 0.06f, 0, false, 12},
    {"QROBO", "wlko3_end", 20, 0, 0.03f, 0, false, 12},   {"QROBO", "quad_sstps", 20, 0, 0.03f, 0, true, 14},
    {"QROBO", "quad_sstpl", 40, 1, 0.05f, 0, true, 14},   {"QROBO", "quad_sstpe", 20, 0, 0.03f, 0, true, 14},
    {"QROBO", "turn45_2", 30, 0, 0, -45, false, 12},       {"QROBO", "quad_stndp", 30, 1, 0, 0, false, 2},
    {"QROBO", "toe_rshts", 20, 0, 0, 0, false, 10},       {"QROBO", "toe_rshte", 20, 0, 0, 0, false, 10},
    {"QROBO", "toe_fllbc", 100, 0, 0, 0, false, 2},       {"QROBO", "toe_fllsd", 100, 0, 0, 0, false, 2},
    {"QROBO", "idle", 16, 1, 0, 0, false, 2},
};

kit_motion make_motion(const machine_motion &d, int type_index) {
  const float pi = 3.14159265f;
  const machine_joint *j = joints_of(d.type);
  kit_motion m;
  m.name = d.name;
  m.type_index = static_cast<int16_t>(type_index);
  m.joints = k_joints;
  m.frames = static_cast<int16_t>(d.frames);
  m.flags = static_cast<int16_t>(d.loop);
  m.pos_tracks = 1;
  for (int i = 0; i < k_joints; ++i) {
    m.rot_track.push_back(static_cast<int16_t>(i));
    m.pos_track.push_back(static_cast<int16_t>(i == 0 ? 0 : -1));
  }
  const bool root = d.step > 0 || d.turn != 0;
  if (root) {
    m.null_ids = {1, 0};  // translation, rotation
    m.null_joints = {-1, -1};
    m.padding = 2;
  }
  m.resize();
  const int partner = j[d.swing].partner;
  for (int f = 0; f < m.frames; ++f) {
    const float s = 20.0f * std::sin(2 * pi * f / m.frames);
    m.set_pos(f, 0, j[0].rest);
    m.set_rot(f, d.swing, {s, 0, 0});
    if (partner != d.swing) m.set_rot(f, partner, {-s, 0, 0});
    if (!root) continue;
    const float along = d.step * static_cast<float>(f);
    // The side steps go to the left (-x), the side the unmirrored turns turn to.
    m.set_null(f, 0, d.sideways ? kit_v3{-along, 0, 0} : kit_v3{0, 0, along}, {0, 0, 0});
    const float turned = m.frames > 1 ? d.turn * static_cast<float>(f) / static_cast<float>(m.frames - 1) : 0;
    m.set_null(f, 1, {0, 0, 0}, {0, turned, 0});
  }
  return m;
}

kit_model_type machine_type(const char *anime, const std::string &pack) {
  const machine_joint *j = joints_of(anime);
  kit_model_type t;
  t.anime = anime;
  t.joints = k_joints;
  kit_mt_level lv;
  lv.pack = pack;
  for (int i = 0; i < k_joints; ++i) lv.joints.push_back({j[i].name, j[i].rest});
  t.levels.push_back(lv);
  return t;
}

void add_hit(kit_model_type &t, int joint, float r) {
  t.hits.push_back({{0, 0, 0}, {0, 0, 0}, {r, r, r}, static_cast<int8_t>(joint), 1, 4});
}

std::string base_of(const std::string &pack) {
  return !pack.empty() && pack[0] == 'B' ? pack.substr(1) : pack;
}

}  // namespace

std::vector<kit_anime_type> kit_machine_anime_types() { return {anime_type("ROBO"), anime_type("QROBO")}; }

bool kit_machine_motions(const std::string &type_name, int type_index, std::vector<kit_motion> *out) {
  if (type_name != "ROBO" && type_name != "QROBO") return false;
  for (const machine_motion &d : kMotions)
    if (type_name == d.type) out->push_back(make_motion(d, type_index));
  return true;
}

void kit_machine_model_types(std::vector<kit_type_entry> *out) {
  for (const char *name : {"ptank1", "Bptank1"}) {
    // The tank: hit spheres on its hull (trunk and hip) and both track units (thighs).
    kit_model_type t = machine_type("ROBO", name);
    t.levels[0].joints[0].rest = {0, 1.0f, 0};  // the hull low on its tracks
    for (const auto &[joint, r] : {std::pair<int, float>{2, 1.0f}, {0, 0.9f}, {12, 0.6f}, {16, 0.6f}}) add_hit(t, joint, r);
    out->push_back({name, t, false});
  }
  // The robots: hit spheres on the trunk and hip, both guns' muzzles and both front feet.
  const struct {
    const char *name, *anime;
    int right_foot, left_foot;
  } kRobots[] = {{"robo1", "ROBO", 19, 15}, {"robo2", "QROBO", 15, 13}};
  for (const auto &r : kRobots)
    for (const std::string &name : {std::string(r.name), std::string("B") + r.name}) {
      kit_model_type t = machine_type(r.anime, name);
      add_hit(t, 2, 0.9f);
      add_hit(t, 0, 0.7f);
      // The legs: both calves (toe), the four calves (quad).
      for (int j : std::string(r.anime) == "ROBO" ? std::vector<int>{13, 14, 17, 18} : std::vector<int>{13, 15, 17, 19})
        add_hit(t, j, 0.45f);
      t.nulls = {{"S_WEPR0", {0, 0, 0.5f}, {0, 0, 0}, 11},
                 {"S_WEPL0", {0, 0, 0.5f}, {0, 0, 0}, 7},
                 {"S_FOOTRFR", {0, -0.3f, 0.2f}, {0, 0, 0}, r.right_foot},
                 {"S_FOOTLFL", {0, -0.3f, 0.2f}, {0, 0, 0}, r.left_foot}};
      out->push_back({name, t, false});
    }
}

const kit_v3 *kit_machine_part_size(const std::string &pack, const std::string &model) {
  static const kit_v3 hull{1.4f, 0.6f, 2.2f}, track{0.4f, 0.4f, 2.0f}, turret{0.8f, 0.35f, 0.9f}, small{0.15f, 0.15f, 0.15f},
      trunk{0.8f, 0.5f, 0.6f}, hip{0.6f, 0.3f, 0.5f}, limb{0.2f, 0.45f, 0.2f}, gun{0.12f, 0.12f, 0.5f}, part{0.25f, 0.25f, 0.3f};
  const std::string p = base_of(pack);
  if (p == kit_tank_type) {
    if (model == "N_hip") return &hull;
    if (model == "N_trunkA") return &turret;
    if (model == "N_rthigh" || model == "N_lthigh") return &track;
    return &small;
  }
  if (p != kit_toe_robot_type && p != kit_quad_robot_type) return nullptr;
  if (model.find("trunk") != std::string::npos) return &trunk;
  if (model == "N_hip") return &hip;
  if (model.find("thigh") != std::string::npos || model.find("calf") != std::string::npos) return &limb;
  if (model.find("forearm") != std::string::npos || model.find("hand") != std::string::npos) return &gun;
  return &part;
}

uint32_t kit_machine_colour(const std::string &pack) {
  if (pack == kit_tank_type) return 0xFF30A040;        // green
  if (pack == kit_toe_robot_type) return 0xFFE07020;   // orange
  if (pack == kit_quad_robot_type) return 0xFF2060E0;  // blue
  return 0;
}

void kit_machine_eset_items(const std::string &set, std::vector<std::string> *items) {
  if (set == "S10A_enemy") items->insert(items->end(), {kit_tank_type, kit_toe_robot_type, kit_quad_robot_type});
  if (set == "S14A_enemy") items->push_back("S2");  // the train cars' pack
  if (set == "S2A_enemy" || set == "S6A_enemy" || set == "S7A_enemy")
    items->insert(items->end(), {kit_toe_robot_type, kit_quad_robot_type});
}

void kit_machine_packs(std::vector<kit_pack> *packs) {
  static const struct {
    const char *name;
    uint32_t colour;
    kit_v3 size;
  } kCars[] = {{"ZL_TRAINA", 0xFFD0D020, {1.5f, 1.6f, 6.0f}},
               {"ZL_TRAINB", 0xFF20D0D0, {1.5f, 1.4f, 5.0f}},
               {"ZL_TRAINC", 0xFFD020D0, {1.5f, 1.2f, 4.0f}}};
  for (kit_pack &p : *packs) {
    if (p.name != "S2") continue;
    for (const auto &c : kCars) {
      const kit_content content{"", "", kit_kind::lit_box, 0, c.colour};
      kit_model m = kit_make_model(content);
      m.name = c.name;
      for (auto &pt : m.positions) pt[0] *= c.size[0], pt[1] *= c.size[1], pt[2] *= c.size[2];
      p.models.push_back(m);
    }
  }
}

int kit_eset_entry(const std::string &set, const std::string &item) {
  for (const auto &[name, items] : kit_default_esets()) {
    if (name != set) continue;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == item) return static_cast<int>(i);
  }
  return -1;
}
