// The soldiers' motion programs: the tables by aim class, run, side and cover programs, variant
// programs, idle, figure, mounted, melee and death programs, and the trigger-frame table.
#include "enemy/soldier_local.h"

#include <initializer_list>
#include <string_view>

namespace {

// Defines the soldiers' motion programs as constant tables and looks entries up by move, aim,
// variant or name. Small builder functions turn a motion name and a few frame numbers into steps,
// the tables are filled from those builders, and the functions at the end return pointers into the
// tables, so callers share the entries and must not free them. A lookup that finds nothing gives
// null in some functions and the address of prog_none in others, and the caller has to test for
// the one that applies.
constexpr int kLoop = 0, kOnce = -1;

// next is a step index: 0 returns to the first step, while -1 names no jump, so steps run on in
// order and the last one ends the program. An end of 0 stands for the end of the motion, so 11, 0
// covers frame 11 onward. The casts narrow to 8 and 16 bits, which limits codes to 127 and frames
// to 32767.
constexpr motion_step st(const char *motion, int code, int start, int end, int next = -1,
                         motion_done_fn done = nullptr) {
  return motion_step{static_cast<int8_t>(code), 0, 0, 0, 1.0f, static_cast<int16_t>(start),
                     static_cast<int16_t>(end), static_cast<int16_t>(next), done, nullptr, motion};
}

// A program of the given steps, every step with the same posture.
constexpr soldier_prog mk(int posture, std::initializer_list<motion_step> steps) {
  // The list may hold at most soldier_prog_steps steps; the longest program here, Demo_kick, has
  // five.
  soldier_prog p{};
  int i = 0;
  for (const motion_step &s : steps) {
    p.steps[i] = s;
    p.postures[i] = posture;
    ++i;
  }
  // The loop includes soldier_prog_steps itself because postures has one slot more than steps.
  // Even a program that fills every step therefore still ends with a -1 posture.
  for (int k = i; k <= soldier_prog_steps; ++k) p.postures[k] = -1;
  return p;
}
// One step over the whole motion.
constexpr soldier_prog one(const char *motion, int code, int next, int posture,
                           motion_done_fn done = nullptr) {
  return mk(posture, {st(motion, code, 0, 0, next, done)});
}

// Hold and shoot: three fire points then the cycle's end, looping.
constexpr soldier_prog hold3(const char *m, int posture, int a, int b, int c, int d) {
  // a, b and c are the last frames of the three fire sections, and d is the first frame of the
  // closing one. d is not derived from c, so a caller passes c + 1 to leave no gap. With 4, 7, 10,
  // 11 the sections are 0-4, 5-7, 8-10 and 11 to the end.
  return mk(posture, {st(m, 1, 0, a), st(m, 1, a + 1, b), st(m, 1, b + 1, c), st(m, 5, d, 0, 0)});
}
// Hold first (code 0), then the shot repeating without the hold.
constexpr soldier_prog hold_shoot(const char *hold, const char *shoot, int fire_end) {
  // The last step goes to step 1, so the order is 0, 1, 2, 1, 2 and the hold motion plays once per
  // start.
  return mk(2, {st(hold, 0, 0, 0), st(shoot, 1, 0, fire_end), st(shoot, 5, fire_end + 1, 0, 1)});
}
// With next 0 the program fires once in every pass; with kOnce it makes a single pass. A fire_end
// of 6 gives the sections 0-6 and 7 to the end.
constexpr soldier_prog fire_then_cycle(const char *m, int posture, int fire_end, int next) {
  return mk(posture, {st(m, 1, 0, fire_end), st(m, 5, fire_end + 1, 0, next)});
}

// Entry 2 is also used by the first cover row, an idle program and the name hold_shoot_m_f, so a
// change to its frames reaches all of them. The last two entries fire later, their first section
// ending at frame 7 instead of 4.
constexpr soldier_prog kHold[5] = {
    hold3("hold_shoot_m_uu", 2, 4, 7, 10, 11), hold3("hold_shoot_m_u", 2, 4, 7, 10, 11),
    hold3("hold_shoot_m_f", 2, 4, 7, 10, 11),  hold3("hold_shoot_m_d", 2, 7, 10, 13, 14),
    hold3("hold_shoot_m_dd", 2, 7, 10, 13, 14),
};
// These have no fire step, so a soldier given one completes a cycle without shooting. They play
// once and depend on the cycle handler asking for a new start, whereas the low set below loops.
constexpr soldier_prog kLook[5] = {
    one("shoot_m_uu_look", 5, kOnce, 2), one("shoot_m_u_look", 5, kOnce, 2),
    one("shoot_m_look", 5, kOnce, 2),    one("shoot_m_d_look", 5, kOnce, 2),
    one("shoot_m_dd_look", 5, kOnce, 2),
};
// Posture 3 sets this table apart from kHold. The fire frames differ by motion: the first section
// ends at 5, 14 or 9.
constexpr soldier_prog kHoldLow[5] = {
    hold3("hold_shoot_m_uu_s", 3, 5, 8, 11, 12), hold3("hold_shoot_m_u_s", 3, 5, 8, 11, 12),
    hold3("hold_shoot_m_f_s", 3, 14, 17, 20, 21), hold3("hold_shoot_m_d_s", 3, 9, 13, 16, 17),
    hold3("hold_shoot_m_dd_s", 3, 9, 13, 16, 17),
};
constexpr soldier_prog kLookLow[5] = {
    one("shoot_m_uus_look", 5, kLoop, 3), one("shoot_m_us_look", 5, kLoop, 3),
    one("shoot_m_fs_look", 5, kLoop, 3),  one("shoot_m_ds_look", 5, kLoop, 3),
    one("shoot_m_dds_look", 5, kLoop, 3),
};
// Steps 1 and 2 play the same frames and alternate, since the last one goes back to 1. Code 3 on
// frames 0 to 15 is thus given once per start, and another rocket needs the program started again.
constexpr soldier_prog rocket(const char *m) {
  return mk(3, {st(m, 3, 0, 15), st(m, 5, 16, 0), st(m, 5, 16, 0, 1)});
}
constexpr soldier_prog kRocket[3] = {rocket("hold_r_u"), rocket("hold_r_f"), rocket("hold_r_d")};
// The three-entry tables must be indexed through aim3, because a raw aim class of 3 or 4 lies past
// their end.
constexpr soldier_prog kO[3] = {hold_shoot("hold_m_u_O", "shoot_m_u_O", 4),
                                hold_shoot("hold_m_f_O", "shoot_m_f_O", 4),
                                hold_shoot("hold_m_d_O", "shoot_m_d_O", 4)};
constexpr soldier_prog kCO[3] = {hold_shoot("hold_m_c_u_O", "shoot_m_c_u_O", 4),
                                 hold_shoot("hold_m_c_f_O", "shoot_m_c_f_O", 4),
                                 hold_shoot("hold_m_c_d_O", "shoot_m_c_d_O", 4)};
constexpr soldier_prog kW[3] = {hold_shoot("hold_m_u_W", "shoot_m_u_W", 8),
                                hold_shoot("hold_m_f_W", "shoot_m_f_W", 8),
                                hold_shoot("hold_m_d_W", "shoot_m_d_W", 8)};
constexpr soldier_prog kH[3] = {fire_then_cycle("hold_shoot_m_u_H", 2, 6, 0),
                                fire_then_cycle("hold_shoot_m_f_H", 2, 6, 0),
                                fire_then_cycle("hold_shoot_m_d_H", 2, 6, 0)};
constexpr soldier_prog kSH[3] = {fire_then_cycle("hold_shoot_m_u_s_H", 2, 6, 0),
                                 fire_then_cycle("hold_shoot_m_f_s_H", 2, 6, 0),
                                 fire_then_cycle("hold_shoot_m_d_s_H", 2, 6, 0)};

// Out-of-range classes are clamped to the nearest end: -1 becomes 0 and 7 becomes 4.
int aim_of(int aim) { return aim < 0 ? 0 : (aim > 4 ? 4 : aim); }
// Tables with three entries: aims 0 and 1 share the first, 3 and 4 the last.
int aim3(int aim) { return aim_of(aim) <= 1 ? 0 : (aim_of(aim) == 2 ? 1 : 2); }

// The index is the move number. Entries 3 to 5 are empty and only keep the later moves at their
// own index, since those moves take their programs from kSide. The first three carry code 1 but do
// not shoot, because soldier_walk_path acts on a fire code only for the moves it names.
constexpr soldier_prog kRun[12] = {
    one("dush_m", 1, kLoop, 1),
    one("rush_hold_m", 1, kLoop, 1),
    one("run_crouch_m_f", 1, kLoop, 1),
    {}, {}, {},
    fire_then_cycle("rush_m_O", 1, 7, 0),
    fire_then_cycle("rush_m_W", 1, 7, 0),
    one("run_m_O", 5, kLoop, 1),
    one("run_m_W", 5, kLoop, 1),
    one("dush_m_O", 5, kLoop, 1),
    one("dush_m_W", 5, kLoop, 1),
};

// Side programs: [MOVE row][right, left].
constexpr soldier_prog kSide[5][2] = {
    {one("move_side_drop_l", 5, kLoop, 2), one("move_side_drop_r", 5, kLoop, 2)},
    {one("move_side_hold_l", 5, kLoop, 2), one("move_side_hold_r", 5, kLoop, 2)},
    {mk(2, {st("move_side_shoot_l", 1, 0, 10), st("move_side_shoot_l", 1, 11, 14),
            st("move_side_shoot_l", 5, 15, 0, 0)}),
     mk(2, {st("move_side_shoot_r", 1, 0, 10), st("move_side_shoot_r", 1, 11, 14),
            st("move_side_shoot_r", 5, 15, 0, 0)})},
    {mk(2, {st("rush_side_drop_r", 5, 11, 0, 0)}), one("rush_side_drop_l", 5, kLoop, 2)},
    {mk(2, {st("rush_side_drop_r", 1, 0, 5), st("rush_side_drop_r", 1, 6, 10),
            st("rush_side_drop_r", 5, 11, 0, 0)}),
     mk(2, {st("rush_side_shoot_l", 1, 0, 7), st("rush_side_shoot_l", 1, 8, 14),
            st("rush_side_shoot_l", 1, 15, 21), st("rush_side_shoot_l", 5, 22, 27, 0)})},
};
// Movement mode that goes with each kSide entry, so both tables must keep the same rows and
// columns. soldier_side_start stores it in move_mode, which soldier_walk_path passes on to
// soldier_move_to_point.
constexpr int kSideMode[5][2] = {{2, 5}, {2, 5}, {3, 3}, {4, 4}, {4, 4}};

// Done callback for steps that leave or return to cover. The shooting programs go without it, and
// the foot soldier code passes the soldier as user when it starts an out or back program but null
// for a shoot program.
constexpr motion_done_fn kRoot = soldier_take_root_xz_check;
constexpr soldier_prog kAttackGrenade = mk(2, {st("attack_grenade", 2, 0, 21), st("attack_grenade", 5, 22, 0)});
constexpr soldier_prog kOutSideGun = one("out_side_gun", 5, kOnce, 2, kRoot);
constexpr soldier_prog kAttackSideGun = fire_then_cycle("attack_side_gun", 2, 3, 0);
constexpr soldier_prog kReturnSideGun = one("return_side_gun", 5, kOnce, 2, kRoot);
constexpr soldier_prog kShootHide = one("shoot_hide", 5, kOnce, 2);
constexpr soldier_prog kHideShoot = one("hide_shoot", 5, kOnce, 3);

// Cover tables: out, peek, shoot, back; null = none.
struct cover_row {
  // The order must match the values of cover_column, which index this array directly.
  const soldier_prog *col[4];
};
constexpr soldier_prog kOutSideL = one("out_side_l", 5, kOnce, 2, kRoot);
constexpr soldier_prog kOutSideR = one("out_side_r", 5, kOnce, 2, kRoot);
constexpr soldier_prog kWaitSeeL = one("wait_see_l", 5, kOnce, 2, kRoot);
constexpr soldier_prog kWaitSeeR = one("wait_see_r", 5, kOnce, 2, kRoot);
constexpr soldier_prog kTurnBackL = one("turn_back_l", 5, kOnce, 2, kRoot);
constexpr soldier_prog kTurnBackR = one("turn_back_r", 5, kOnce, 2, kRoot);
constexpr soldier_prog kOutSideDropL = one("out_side_drop_l", 5, kOnce, 2, kRoot);
constexpr soldier_prog kOutSideDropR = one("out_side_drop_r", 5, kOnce, 2, kRoot);
constexpr soldier_prog kOutShootL = hold3("out_shoot_l", 2, 4, 7, 10, 11);
constexpr soldier_prog kOutShootR = mk(2, {st("out_shoot_r", 1, 0, 7), st("out_shoot_r", 1, 9, 10),
                                           st("out_shoot_r", 1, 11, 13), st("out_shoot_r", 5, 14, 0, 0)});
constexpr soldier_prog kOutSideShootL = hold3("out_side_shoot_l", 2, 12, 14, 16, 17);
constexpr soldier_prog kOutSideShootR = hold3("out_side_shoot_r", 2, 13, 15, 17, 18);
// The index is the soldier variant minus 18, except that variant 30 uses row 7. Rows 5 and 6 are
// equal because variant 23 plays row 5 mirrored while variant 24 plays row 6 as it is.
constexpr cover_row kCover[8] = {
    {{&kHideShoot, nullptr, &kHold[2], &kShootHide}},
    {{&kOutSideL, &kWaitSeeL, &kOutShootL, &kTurnBackL}},
    {{&kOutSideR, &kWaitSeeR, &kOutShootR, &kTurnBackR}},
    {{&kOutSideDropL, nullptr, &kOutSideShootL, nullptr}},
    {{&kOutSideDropR, nullptr, &kOutSideShootR, nullptr}},
    {{&kOutSideGun, nullptr, &kAttackSideGun, &kReturnSideGun}},
    {{&kOutSideGun, nullptr, &kAttackSideGun, &kReturnSideGun}},
    {{nullptr, nullptr, &kAttackGrenade, &kShootHide}},
};

// Programs started by name.
struct named {
  const char *name;
  // Held by value, so prog_named("hold_shoot_m_f") and prog_hold(2) return different addresses for
  // equal steps. Programs from different lookups cannot be matched by pointer.
  soldier_prog prog;
};
constexpr soldier_prog kHoldShootMFC = hold3("hold_shoot_m_f_c", 2, 4, 8, 11, 12);
// The name is a key and need not be the motion: seach_enemy_a_attack plays seach_enemy_a.
// Demo_kick ends by going to step 1, so the kick plays once and the shots after it repeat.
const named kNamed[] = {
    {"hold_shoot_m_f_c", kHoldShootMFC},
    {"hold_shoot_m_f_mark", mk(2, {st("hold_shoot_m_f", 0, 0, 4), st("hold_shoot_m_f", 4, 5, 7),
                                   st("hold_shoot_m_f", 0, 8, 10), st("hold_shoot_m_f", 5, 11, 0, 0)})},
    {"Demo_howto_guard", one("Demo_howto_guard", 5, kLoop, 2)},
    {"attack_grenade", kAttackGrenade},
    {"seach_enemy_a_attack", one("seach_enemy_a", 5, kLoop, 3)},
    {"seach_enemy_b_attack", one("seach_enemy_b", 5, kLoop, 2)},
    {"Demo_ally_call_a_loop", one("Demo_ally_call_a", 5, kLoop, 2)},
    {"Demo_ally_call_b_loop", one("Demo_ally_call_b", 5, kLoop, 2)},
    {"Demo_kick", mk(2, {st("Demo_kick", 0, 0, 0), st("hold_shoot_m_f_c", 1, 0, 4),
                         st("hold_shoot_m_f_c", 1, 5, 8), st("hold_shoot_m_f_c", 1, 9, 11),
                         st("hold_shoot_m_f_c", 5, 12, 0, 1)})},
    {"Demo_pose_c", one("Demo_pose_c", 5, kLoop, 2)},
    {"Demo_pose_d", one("Demo_pose_d", 5, kLoop, 2)},
    {"Demo_pose_e", one("Demo_pose_e", 5, kLoop, 2)},
    {"Demo_pose_f", one("Demo_pose_f", 5, kLoop, 2)},
    {"run_dive", one("run_dive", 5, kOnce, 4)},
    {"dive_shoot", hold3("dive_shoot", 4, 12, 14, 16, 17)},
    {"shoot_r_reload", one("shoot_r_reload", 5, kOnce, 3)},
    {"shoot_hide", kShootHide},
    {"hide_shoot", kHideShoot},
    {"attack_side_gun", kAttackSideGun},
    {"descent_wall", one("descent_wall", 5, kLoop, 2)},
    {"hold_shoot_m_f", kHold[2]},
    {"dush_m", kRun[0]},
    {"rush_hold_m", kRun[1]},
    {"run_crouch_m_f", kRun[2]},
    {"move_side_drop_l", kSide[0][0]},
    {"move_side_drop_r", kSide[0][1]},
};

// The last two entries are full hold-and-shoot programs, so they give fire codes, unlike the eight
// before them.
constexpr soldier_prog kIdle[10] = {
    one("seach_enemy_a", 5, kLoop, 3), one("seach_enemy_b", 5, kLoop, 2),
    one("Demo_pose_a", 5, kLoop, 2),   one("Demo_pose_b", 5, kLoop, 2),
    one("Demo_pose_f", 5, kLoop, 2),   one("Demo_pose_h", 5, kLoop, 2),
    one("Demo_pose_g", 5, kLoop, 2),   one("Demo_pose_l", 5, kLoop, 2),
    kHold[2],                          kHoldLow[2],
};

// Figure and mounted programs: one step, code 5, posture 2, looping for the listed names.
constexpr bool repeats(std::string_view n) {
  // These must match the whole name; the two families tested after the loop match by prefix.
  constexpr std::string_view kList[] = {
      "Demo_tired_b", "Demo_tired_c", "Demo_tired_d", "Demo_tired_hang", "Demo_tired_sprawl",
      "Demo_pushup_tired", "Demo_man_03", "Demo_man_05", "Demo_man_06", "Demo_shock_a",
      "Demo_shock_b", "descent_wall", "Demo_s1boss_show", "Demo_oldman_13", "Demo_oldman_23",
      "Demo_push_up_smart", "Demo_walk", "cr_pirot", "drive_car", "attack_m"};
  for (std::string_view l : kList)
    if (l == n) return true;
  // Both prefixes are exactly ten characters long, so the length given to substr must change with
  // them. A shorter name is compared whole and simply fails to match.
  return n.substr(0, 10) == "Demo_grad_" || n.substr(0, 10) == "hold_wait_";
}
constexpr soldier_prog fig(const char *n) {
  const std::string_view v(n);
  const int next = repeats(v) ? kLoop : kOnce;
  // The exceptions to the single-step form. The two shock motions carry fire code 1 on frames 0 to
  // 6 and loop, Demo_ally_call_a carries it on 0 to 15 and plays once, and Demo_walk_salute uses
  // only frames 170 to 180.
  if (v == "Demo_shock_a" || v == "Demo_shock_b") return fire_then_cycle(n, 2, 6, next);
  if (v == "Demo_ally_call_a") return fire_then_cycle(n, 2, 15, next);
  if (v == "Demo_walk_salute") return mk(2, {st(n, 5, 170, 180, next)});
  return one(n, 5, next, 2);
}

struct fig_row {
  // count is the number of filled entries in progs and is kept by hand. Too high a count would let
  // prog_figure return an empty program, and too low a one would hide the last entries.
  int count, next;
  soldier_prog progs[18];
};
// The row is the figure variant and the position within it the move, so reordering the entries
// changes which motion a placement gets.
const fig_row kFigure[11] = {
    {9, 3, {fig("Demo_tired_c"), fig("Demo_tired_d"), fig("Demo_pushup_tired"), fig("Demo_man_03"),
            fig("Demo_tired_hang"), fig("Demo_tired_sprawl"), fig("Demo_tired_b"),
            fig("Demo_shock_a"), fig("Demo_shock_b")}},
    {8, 3, {fig("Demo_run_caution"), fig("Demo_woman_18"), fig("Demo_ally_call_b"),
            fig("descent_wall"), fig("Demo_man_15"), fig("Demo_ally_call_a"),
            fig("Demo_walk_salute"), fig("Demo_man_16")}},
    {18, 3, {fig("Demo_man_02"), fig("Demo_kiwotuke_a"), fig("Demo_kiwotuke_b"),
             fig("Demo_kiwotuke_c"), fig("Demo_kiwotuke_d"), fig("Demo_yes_sir"),
             fig("Demo_bigman_10"), fig("Demo_s1boss_intro"), fig("Demo_man_08"),
             fig("Demo_yes_easy"), fig("Demo_s1boss_show"), fig("Demo_t_show"),
             fig("Demo_oldman_13"), fig("Demo_man_19"), fig("Demo_woman_20"),
             fig("Demo_bigman_12"), fig("Demo_oldman_23"), fig("Demo_man_05")}},
    {1, 3, {fig("Demo_push_up_smart")}},
    {5, 3, {fig("Demo_man_19"), fig("Demo_woman_20"), fig("Demo_bigman_12"), fig("Demo_oldman_23"),
            fig("Demo_man_05")}},
    {1, 3, {fig("Demo_pose_a")}},
    {1, 3, {fig("Demo_pose_b")}},
    {1, 1, {fig("Demo_walk")}},
    {4, 3, {fig("Demo_man_17"), fig("Demo_oldman_14"), fig("Demo_man_06"),
            fig("Demo_man_24_pause")}},
    {11, 3, {fig("Demo_grad_ps"), fig("Demo_grad_ts"), fig("Demo_grad_throw01"),
             fig("Demo_grad_throw02"), fig("Demo_grad_throw03"), fig("Demo_grad_throw04"),
             fig("Demo_grad_tgrad"), fig("Demo_grad_grad01"), fig("Demo_grad_grad02"),
             fig("Demo_grad_grad03"), fig("Demo_grad_grad04")}},
    {5, 1, {fig("hold_wait_a"), fig("hold_wait_b"), fig("hold_wait_c"), fig("hold_wait_d"),
            fig("Demo_pose_m")}},
};

const soldier_prog kMountedProgs[] = {
    fig("drive_car"),   fig("attack_m"),    fig("Demo_man_24"), fig("Demo_bigman_11"),
    fig("cr_pirot"),    fig("Demo_s1boss_ride"), fig("Demo_pose_g"), fig("Demo_pose_h"),
    fig("Demo_pose_i"), fig("Demo_pose_j"), fig("Demo_pose_k"), fig("Demo_pose_l"),
};
// Indices into kMountedProgs, in the same order. Only the first of the final six poses has a name,
// because prog_mounted reaches the others by adding to m_pose_g.
enum { m_drive, m_attack, m_man24, m_bigman11, m_pirot, m_ride, m_pose_g };

// The knife and stock attacks give code 10 before their code 1 section, frames 0-28 and then 29-38
// for the knife. attack_gun goes straight to code 1.
const soldier_prog kMelee[4] = {
    mk(2, {st("attack_knife", 10, 0, 28), st("attack_knife", 1, 29, 38), st("attack_knife", 5, 39, 0)}),
    mk(2, {st("attack_gun", 1, 0, 25), st("attack_gun", 5, 26, 0)}),
    mk(2, {st("attack_stock", 10, 0, 34), st("attack_stock", 1, 35, 44), st("attack_stock", 5, 45, 0)}),
    mk(2, {st("attack_stock_s", 10, 0, 34), st("attack_stock_s", 1, 35, 44),
           st("attack_stock_s", 5, 45, 0)}),
};

// No entry gives the cycle code 5. hit_fall_s plays its two sections once and then stays on
// fall_loop, whose next is its own index, 2.
const named kDeath[] = {
    {"hit_body_a", one("hit_body_a", 1, kLoop, 5)},
    {"hit_body_b", one("hit_body_b", 1, kLoop, 5)},
    {"hit_body_c", one("hit_body_c", 1, kOnce, 5)},
    {"hit_down", one("hit_down", 1, kLoop, 5)},
    {"hit_down_r", one("hit_down_r", 1, kOnce, 5)},
    {"hit_sit", one("hit_sit", 1, kLoop, 5)},
    {"hit_drop", one("hit_drop", 1, kLoop, 5)},
    {"hit_fall_s", mk(5, {st("hit_fall_s", 1, 0, 28), st("hit_fall_s", 1, 29, 33),
                          st("fall_loop", 1, 0, 0, 2)})},
    {"hit_fall_e", one("hit_fall_e", 1, kLoop, 5)},
    {"blown_away_f", one("blown_away_f", 1, kOnce, 5)},
    {"blown_away_s", one("blown_away_s", 1, kOnce, 5)},
    {"blown_away_b", one("blown_away_b", 1, kOnce, 5)},
    {"blown_away_f_roll", one("blown_away_f_roll", 1, kOnce, 5)},
};

const soldier_prog *find(const named *rows, size_t n, const char *name) {
  // A string_view must not be built from a null pointer, so null is turned away before the
  // comparison.
  if (!name) return nullptr;
  for (size_t i = 0; i < n; ++i)
    if (std::string_view(rows[i].name) == name) return &rows[i].prog;
  return nullptr;
}

}  // namespace

// Stands for no program, and callers recognise it by address, so it has to remain one shared
// object. It is still a valid looping program that can be started.
const soldier_prog prog_none = one("trans", 1, kLoop, 2);

const soldier_prog *prog_hold(int aim) { return &kHold[aim_of(aim)]; }
const soldier_prog *prog_look(int aim) { return &kLook[aim_of(aim)]; }
const soldier_prog *prog_hold_low(int aim) { return &kHoldLow[aim_of(aim)]; }
const soldier_prog *prog_look_low(int aim) { return &kLookLow[aim_of(aim)]; }
const soldier_prog *prog_rocket(int aim) { return &kRocket[aim3(aim)]; }
const soldier_prog *prog_table_o(int aim) { return &kO[aim3(aim)]; }
const soldier_prog *prog_table_co(int aim) { return &kCO[aim3(aim)]; }
const soldier_prog *prog_table_w(int aim) { return &kW[aim3(aim)]; }
const soldier_prog *prog_table_h(int aim) { return &kH[aim3(aim)]; }
const soldier_prog *prog_table_sh(int aim) { return &kSH[aim3(aim)]; }

const soldier_prog *prog_run(int move) {
  // Moves 3 to 5 would give the empty entries of kRun, so they return null like moves outside 0 to
  // 11.
  if (move < 0 || move > 11 || (move >= 3 && move <= 5)) return nullptr;
  return &kRun[move];
}

const soldier_prog *prog_side(int move, int right, int *mode) {
  int row = -1;
  // Moves 3, 4 and 5 become rows 0 to 2, and moves 13 and 14 become rows 3 and 4. Any other move
  // returns null and leaves mode untouched.
  if (move >= 3 && move <= 5) row = move - 3;
  else if (move == 13 || move == 14) row = move - 10;
  if (row < 0) return nullptr;
  const int col = right ? 0 : 1;
  if (mode) *mode = kSideMode[row][col];
  return &kSide[row][col];
}

// Returns prog_none, not null, for a bad index or an empty column. The column itself is not
// range-checked.
const soldier_prog *prog_cover(int index, cover_column c) {
  if (index < 0 || index > 7) return &prog_none;
  const soldier_prog *p = kCover[index].col[c];
  return p ? p : &prog_none;
}

const soldier_prog *prog_named(const char *name) {
  return find(kNamed, std::size(kNamed), name);
}

const soldier_prog *prog_idle(int buka) { return &kIdle[buka >= 0 && buka <= 9 ? buka : 0]; }

// A variant with a single program ignores the move; elsewhere a move outside the row gives null.
// next_step is written only on success and is the row's own value, except for move 3 of variant 1,
// which gives 1 instead of 3.
const soldier_prog *prog_figure(int variant, int move, int *next_step) {
  if (variant < 0 || variant > 10) return nullptr;
  const fig_row &r = kFigure[variant];
  const int m = r.count == 1 ? 0 : move;
  if (m < 0 || m >= r.count) return nullptr;
  if (next_step) *next_step = variant == 1 && m == 3 ? 1 : r.next;
  return &r.progs[m];
}

// Returns null for variants without a program, such as 2, 13 and 14. Where a variant has several
// programs, an unlisted move takes the last choice.
const soldier_prog *prog_mounted(int variant, int move) {
  switch (variant) {
  case 0: case 15: return &kMountedProgs[m_drive];
  case 1: case 11: return &kMountedProgs[m_attack];
  case 3: case 12:
    return move == 1 ? &kMountedProgs[m_bigman11]
                     : (move == 2 ? &kMountedProgs[m_pirot] : &kMountedProgs[m_man24]);
  case 4: return move == 1 ? &kMountedProgs[m_ride] : &kMountedProgs[m_drive];
  default:
    // Variants 5 to 10 map onto the six poses in order: variant 8 gives 6 + 8 - 5 = 9, which is
    // Demo_pose_j.
    if (variant >= 5 && variant <= 10) return &kMountedProgs[m_pose_g + variant - 5];
    return nullptr;
  }
}

const soldier_prog *prog_melee(int move) {
  // Move 4 shares the cover table's grenade program; other moves outside 0 to 3 fall back to the
  // knife.
  if (move == 4) return &kAttackGrenade;
  return &kMelee[move >= 0 && move <= 3 ? move : 0];
}

const soldier_prog *prog_death(const char *name) {
  const soldier_prog *p = find(kDeath, std::size(kDeath), name);
  return p ? p : &prog_none;
}

// Returns -1 when there is no trigger frame, which near_trigger tests for. Within the accepted
// ranges move 14 gives 0 for every act number, while moves 0 to 2 give 13, 16 and 11 for the five
// listed acts only.
int prog_trigger_frame(int act_no, int move) {
  if (act_no < 0 || act_no > 66 || move < 0 || move > 14) return -1;
  if (move == 14) return 0;
  const bool listed = act_no == 0 || act_no == 9 || act_no == 10 || act_no == 11 || act_no == 15;
  if (!listed || move > 2) return -1;
  static const int16_t kFrames[3] = {13, 16, 11};
  return kFrames[move];
}
