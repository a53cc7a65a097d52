// The soldiers' motions on the human motion type (with the hostages' and the figures'): every
// program motion, long enough for its frame ranges, with root tracks where the motion carries the body (runs, side steps, cover
// steps, blasts and the wall descent).
#include "anime_kit.h"

#include <cmath>
#include <cstring>

namespace {

// How the root moves per frame: along z (forward), x (sideways), down (y), or back and down.
enum root_kind { root_none, root_forward, root_side, root_down, root_blown };

// One row is all that make() knows about a motion. The joints keyed, the arm pose and the swing
// are the same for every row; only length, root travel and lean differ. Rows are built as
// aggregates, also from the braces in add_soldier_motions, so the field order matters.
struct soldier_motion_row {
  const char *name;
  // Number of keyed frames, so the last one is frames - 1. It is narrowed to int16_t in make(),
  // which the longest row, 190, fits easily. Root travel grows with it, because the speeds are per
  // frame.
  int frames;
  root_kind root;
  float lean;  // trunk pitch in degrees at the end (crouch, fall)
};

// Order here is the order of output. A name that the default motions already hold is dropped by
// kit_soldier_motions_all, so changing such a row has no effect on the result.
const soldier_motion_row k_rows[] = {
    {"dush_m", 30, root_forward, 10},       {"rush_hold_m", 30, root_forward, 15},
    {"run_crouch_m_f", 30, root_forward, 30}, {"rush_m_O", 30, root_forward, 10},
    {"rush_m_W", 30, root_forward, 10},     {"run_m_O", 30, root_forward, 10},
    {"run_m_W", 30, root_forward, 10},      {"dush_m_O", 30, root_forward, 10},
    {"dush_m_W", 30, root_forward, 10},     {"run_dive", 30, root_forward, 80},
    {"dive_shoot", 30, root_none, 80},      {"move_side_drop_l", 30, root_side, 0},
    {"move_side_drop_r", 30, root_side, 0}, {"move_side_hold_l", 30, root_side, 0},
    {"move_side_hold_r", 30, root_side, 0}, {"move_side_shoot_l", 30, root_side, 0},
    {"move_side_shoot_r", 30, root_side, 0}, {"rush_side_drop_r", 30, root_side, 0},
    {"rush_side_drop_l", 30, root_side, 0}, {"rush_side_shoot_l", 28, root_side, 0},
    {"hold_shoot_m_uu", 24, root_none, -30}, {"hold_shoot_m_u", 24, root_none, -15},
    {"hold_shoot_m_f", 24, root_none, 0},   {"hold_shoot_m_d", 24, root_none, 15},
    {"hold_shoot_m_dd", 24, root_none, 30}, {"shoot_m_uu_look", 20, root_none, -30},
    {"shoot_m_u_look", 20, root_none, -15}, {"shoot_m_look", 20, root_none, 0},
    {"shoot_m_d_look", 20, root_none, 15},  {"shoot_m_dd_look", 20, root_none, 30},
    {"hold_shoot_m_uu_s", 30, root_none, 40}, {"hold_shoot_m_u_s", 30, root_none, 40},
    {"hold_shoot_m_f_s", 30, root_none, 40}, {"hold_shoot_m_d_s", 30, root_none, 40},
    {"hold_shoot_m_dd_s", 30, root_none, 40}, {"shoot_m_uus_look", 20, root_none, 40},
    {"shoot_m_us_look", 20, root_none, 40}, {"shoot_m_fs_look", 20, root_none, 40},
    {"shoot_m_ds_look", 20, root_none, 40}, {"shoot_m_dds_look", 20, root_none, 40},
    {"hold_r_u", 30, root_none, -10},       {"hold_r_f", 30, root_none, 0},
    {"hold_r_d", 30, root_none, 10},        {"hold_m_u_O", 12, root_none, -10},
    {"shoot_m_u_O", 16, root_none, -10},    {"hold_m_f_O", 12, root_none, 0},
    {"shoot_m_f_O", 16, root_none, 0},      {"hold_m_d_O", 12, root_none, 10},
    {"shoot_m_d_O", 16, root_none, 10},     {"hold_m_c_u_O", 12, root_none, 20},
    {"shoot_m_c_u_O", 16, root_none, 20},   {"hold_m_c_f_O", 12, root_none, 20},
    {"shoot_m_c_f_O", 16, root_none, 20},   {"hold_m_c_d_O", 12, root_none, 20},
    {"shoot_m_c_d_O", 16, root_none, 20},   {"hold_m_u_W", 12, root_none, -10},
    {"shoot_m_u_W", 20, root_none, -10},    {"hold_m_f_W", 12, root_none, 0},
    {"shoot_m_f_W", 20, root_none, 0},      {"hold_m_d_W", 12, root_none, 10},
    {"shoot_m_d_W", 20, root_none, 10},     {"hold_shoot_m_u_H", 16, root_none, -10},
    {"hold_shoot_m_f_H", 16, root_none, 0}, {"hold_shoot_m_d_H", 16, root_none, 10},
    {"hold_shoot_m_u_s_H", 16, root_none, 40}, {"hold_shoot_m_f_s_H", 16, root_none, 40},
    {"hold_shoot_m_d_s_H", 16, root_none, 40}, {"hold_shoot_m_f_c", 20, root_none, 20},
    {"hide_shoot", 20, root_none, 40},      {"shoot_hide", 20, root_none, 40},
    {"out_side_l", 20, root_side, 0},       {"out_side_r", 20, root_side, 0},
    {"wait_see_l", 20, root_side, 0},       {"wait_see_r", 20, root_side, 0},
    {"turn_back_l", 20, root_side, 0},      {"turn_back_r", 20, root_side, 0},
    {"out_side_drop_l", 20, root_side, 0},  {"out_side_drop_r", 20, root_side, 0},
    {"out_shoot_l", 20, root_none, 0},      {"out_shoot_r", 20, root_none, 0},
    {"out_side_shoot_l", 24, root_none, 0}, {"out_side_shoot_r", 24, root_none, 0},
    {"out_side_gun", 20, root_side, 0},     {"attack_side_gun", 12, root_none, 0},
    {"return_side_gun", 20, root_side, 0},  {"attack_grenade", 36, root_none, 0},
    {"shoot_r_reload", 30, root_none, 40},  {"trans", 10, root_none, 0},
    {"Demo_howto_guard", 40, root_none, 0}, {"seach_enemy_a", 40, root_none, 40},
    {"seach_enemy_b", 40, root_none, 0},    {"Demo_ally_call_a", 40, root_none, 0},
    {"Demo_ally_call_b", 40, root_none, 0}, {"Demo_kick", 30, root_none, 0},
    {"attack_knife", 50, root_none, 10},    {"attack_gun", 40, root_none, 10},
    {"attack_stock", 55, root_none, 10},    {"attack_stock_s", 55, root_none, 40},
    {"hit_body_a", 30, root_none, 90},      {"hit_body_b", 30, root_none, 90},
    {"hit_body_c", 40, root_none, 90},      {"hit_down", 30, root_none, 90},
    {"hit_down_r", 30, root_none, -90},     {"hit_sit", 20, root_none, 60},
    {"hit_drop", 20, root_none, 90},        {"hit_fall_s", 34, root_forward, 45},
    {"fall_loop", 10, root_none, 45},       {"hit_fall_e", 20, root_none, 90},
    {"blown_away_f", 40, root_blown, -90},  {"blown_away_s", 40, root_blown, 90},
    {"blown_away_b", 40, root_blown, 90},   {"blown_away_f_roll", 40, root_blown, -90},
    {"descent_wall", 40, root_down, 0},     {"drive_car", 30, root_none, 20},
    {"attack_m", 30, root_none, 0},         {"cr_pirot", 30, root_none, 20},
    {"Demo_walk", 30, root_forward, 0},     {"Demo_walk_salute", 190, root_none, 0},
    {"prisoner_h", 40, root_none, 20},      {"prisoner_h_f_s", 40, root_none, 45},
    {"prisoner_h_l_s", 40, root_none, 45},  {"prisoner_look_f", 30, root_none, 10},
    {"prisoner_look_l", 30, root_none, 10}, {"prisoner_look_f_s", 30, root_none, 45},
    {"prisoner_look_l_s", 30, root_none, 45}, {"prisoner_help_f", 30, root_none, -10},
    {"prisoner_help_l", 30, root_none, -10}, {"prisoner_help_f_s", 30, root_none, 35},
    {"prisoner_help_l_s", 30, root_none, 35}, {"prisoner_look_u_s", 40, root_none, 30},
};

// Figure, mounted and idle programs: one-step cut-scene motions.
const char *const k_demo[] = {
    "Demo_pose_a", "Demo_pose_b", "Demo_pose_c", "Demo_pose_d", "Demo_pose_e", "Demo_pose_f",
    "Demo_pose_g", "Demo_pose_h", "Demo_pose_i", "Demo_pose_j", "Demo_pose_k", "Demo_pose_l",
    "Demo_pose_m", "Demo_tired_b", "Demo_tired_c", "Demo_tired_d", "Demo_pushup_tired",
    "Demo_man_02", "Demo_man_03", "Demo_man_05", "Demo_man_06", "Demo_man_08", "Demo_man_15",
    "Demo_man_16", "Demo_man_17", "Demo_man_19", "Demo_man_24", "Demo_man_24_pause",
    "Demo_tired_hang", "Demo_tired_sprawl", "Demo_shock_a", "Demo_shock_b", "Demo_run_caution",
    "Demo_woman_18", "Demo_woman_20", "Demo_kiwotuke_a", "Demo_kiwotuke_b", "Demo_kiwotuke_c",
    "Demo_kiwotuke_d", "Demo_yes_sir", "Demo_bigman_10", "Demo_bigman_11", "Demo_bigman_12",
    "Demo_s1boss_intro", "Demo_s1boss_show", "Demo_s1boss_ride", "Demo_yes_easy", "Demo_t_show",
    "Demo_oldman_13", "Demo_oldman_14", "Demo_oldman_23", "Demo_push_up_smart", "Demo_grad_ps",
    "Demo_grad_ts", "Demo_grad_throw01", "Demo_grad_throw02", "Demo_grad_throw03",
    "Demo_grad_throw04", "Demo_grad_tgrad", "Demo_grad_grad01", "Demo_grad_grad02",
    "Demo_grad_grad03", "Demo_grad_grad04", "hold_wait_a", "hold_wait_b", "hold_wait_c",
    "hold_wait_d",
};

// Bounds the joint indices keyed in make(): 0, 4, 7, 10 and 12 must stay below it and must not be
// one of the untracked joints 3, 6 and 9.
constexpr int k_joints = 14;  // the human type's joints
constexpr float k_pi = 3.14159265f;

// Builds a whole motion from one row in two stages: first the layout (tracks and nulls), then a
// pose for each frame computed from the frame number alone. No frame depends on the one before it.
kit_motion make(const soldier_motion_row &r) {
  kit_motion m;
  m.name = r.name;
  m.type_index = 0;
  m.joints = k_joints;
  m.frames = static_cast<int16_t>(r.frames);
  m.flags = 1;
  // Joint 0 alone has a position track; the other joints get -1 below and are posed by rotation
  // only.
  m.pos_tracks = 1;
  for (int j = 0; j < k_joints; j++) {
    const bool untracked = j == 3 || j == 6 || j == 9;  // the head and the weapon sockets
    // A tracked joint's track number is its own joint number, so the numbers have gaps at 3, 6 and
    // 9 and are not packed.
    m.rot_track.push_back(static_cast<int16_t>(untracked ? -1 : j));
    m.pos_track.push_back(static_cast<int16_t>(j == 0 ? 0 : -1));
  }
  // Motions that stay in place get no nulls at all. The set_null calls in the frame loop are under
  // the same condition, and the two must be changed together.
  if (r.root != root_none) {
    m.null_ids = {1, 0};  // root translation, root rotation
    m.null_joints = {-1, -1};
    m.padding = 2;
  }
  // Takes no arguments, so it has only the fields filled in above to go by. Keep it after the
  // frame count, tracks and nulls are set and before the first frame is written.
  m.resize();
  for (int f = 0; f < r.frames; f++) {
    // Runs from 0 on the first frame to exactly 1 on the last: with 30 frames, frame 29 gives 29 /
    // 29. A motion of one frame divides by 1 instead of 0 and stays at t = 0.
    const float t = static_cast<float>(f) / static_cast<float>(r.frames > 1 ? r.frames - 1 : 1);
    // Divides by the frame count, not by frames - 1, so one full swing would close on the frame
    // after the last. A looped motion then does not show the same phase twice.
    const float s = std::sin(2 * k_pi * f / r.frames);
    // The body sinks as it leans, in either direction: a lean of 90 or -90 ends at height 0.7, a
    // lean of 30 at 0.9, and no lean stays at 1.0.
    m.set_pos(f, 0, {0, 1.0f - 0.3f * std::fabs(r.lean) / 90.0f * t, 0});
    // The lean grows evenly from upright, so a row with lean 80 also starts at 0 and reaches 80
    // degrees only on its last frame.
    m.set_rot(f, 0, {r.lean * t, 0, 0});
    m.set_rot(f, 4, {-25 * s, 0, 10});
    m.set_rot(f, 7, {-60, 0, -10});  // the gun arm forward
    // Joints 10 and 12 swing in opposite phase while the body travels. In a motion of 20 frames,
    // frame 5 has s = 1 and puts them at 30 and -30 degrees.
    if (r.root == root_forward || r.root == root_side) {
      m.set_rot(f, 10, {30 * s, 0, 0});
      m.set_rot(f, 12, {-30 * s, 0, 0});
    }
    kit_v3 root{0, 0, 0};
    // Offsets are measured from the start, not added up per frame. Over 30 frames a forward run
    // ends at z = 0.1 * 29 = 2.9 and a side step at x = 1.16; 40 frames of descent end at y =
    // -1.95.
    switch (r.root) {
    case root_forward: root = {0, 0, 0.1f * f}; break;
    case root_side: root = {0.04f * f, 0, 0}; break;
    case root_down: root = {0, -0.05f * f, 0}; break;
    // The height is an arc that is zero on the first and last frames. Over 40 frames it peaks near
    // 0.195 at the middle while z runs back to -3.12.
    case root_blown: root = {0, 0.02f * f * (1.0f - t), -0.08f * f}; break;
    default: break;
    }
    if (r.root != root_none) {
      // The second argument is the slot in null_ids, not the id: slot 0 carries the translation
      // and slot 1 keeps the root rotation at zero.
      m.set_null(f, 0, root, {0, 0, 0});
      m.set_null(f, 1, {0, 0, 0}, {0, 0, 0});
    }
  }
  return m;
}

// Appends the table rows first, then the cut-scene names.
void add_soldier_motions(std::vector<kit_motion> &out) {
  for (const soldier_motion_row &r : k_rows) out.push_back(make(r));
  for (const char *n : k_demo) {
    bool listed = false;
    // A name that also has a row in k_rows is skipped here, so the row's own length, root and lean
    // win over the plain form below.
    for (const soldier_motion_row &r : k_rows) listed = listed || std::strcmp(r.name, n) == 0;
    // With no root and no lean these hold an upright pose for 40 frames; only joint 4 swings.
    if (!listed) out.push_back(make({n, 40, root_none, 0}));
  }
}

}  // namespace

// Starts from the default motions and adds those soldier motions whose names are still free, so a
// default motion is kept over a soldier motion of the same name.
std::vector<kit_motion> kit_soldier_motions_all() {
  std::vector<kit_motion> out = kit_default_motions(0);
  std::vector<kit_motion> more;
  add_soldier_motions(more);
  for (kit_motion &m : more) {
    bool have = false;
    // Searches the list as it grows, so a name repeated among the soldier motions is also added
    // just once, the first one winning.
    for (const kit_motion &o : out) have = have || o.name == m.name;
    // The motion is moved out of its list, which is not read again for that entry.
    if (!have) out.push_back(std::move(m));
  }
  return out;
}
