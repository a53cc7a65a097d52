// The stage-2 walker boss: one boss placement (MOVE 0) walking the boss areas on choreographies
// chosen at four trigger points, tracer sweeps, aimed bursts, the main gun, the crew figure that
// can be shot in the head, the fall and the death sequence. Placements of MOVE 1 only show it.
#include "enemy/boss2.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/stage2.h"
#include "game/campath.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "stage/actor.h"
#include "stage/actor_crew.h"
#include "stage/actor_debris.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;

// One aimed attack: the limit its shot counter must pass, and the frames between two shots.
struct level_row {
  uint8_t shots, interval;
};
// Indexed by the boss level after boss2_event has clamped it to 0..7, so the table must keep eight
// rows.
constexpr level_row kLevels[8] = {{4, 3}, {6, 3}, {8, 3}, {10, 3}, {12, 3}, {14, 3}, {16, 4}, {18, 3}};

// An area and the exact frame in it at which boss2_choose may pick a new choreography.
struct trigger_point {
  uint8_t area;
  int16_t frame;
};
// The index of a row, not its area, is what boss2_choreography takes, so the order here must match
// that function's numbering.
constexpr trigger_point kTriggers[boss2_trigger_count] = {{12, 0}, {13, 80}, {15, 0}, {20, 0}};

struct lookat_row {
  int16_t area, from, to;  // to < 0: open
  float target, rate;
};
constexpr lookat_row kLookAt[] = {
    {11, 0, -1, 0.3f, 0.1f},  {12, 0, -1, 1.0f, 0.1f}, {13, 0, 90, 1.0f, 0.1f}, {13, 91, -1, 0.4f, 0.1f},
    {14, 0, -1, 1.0f, 0.2f},  {15, 0, -1, 1.0f, 0.1f}, {16, 0, 130, 0.2f, 0.1f}, {16, 131, -1, 1.0f, 0.1f},
    {17, 0, -1, 1.0f, 0.1f},  {18, 0, -1, 1.0f, 0.2f}, {19, 0, -1, 1.0f, 0.1f}, {20, 0, -1, 0.3f, 0.1f},
    {21, 0, -1, 0.3f, 0.1f},  {22, 0, -1, 0.3f, 0.1f}, {-1, 0, 0, 0, 0},
};

// Joint names with the values handed to stage_boss_part_hit on a hit; the null name closes the
// list.
constexpr name_value kSparks[] = {{"N_hip", 3},   {"N_trunkA", 3}, {"N_maingun", 2}, {"N_rcv", 0},
                                  {"N_rhand", 2}, {"N_head", 3},   {"N_lthigh", 1},  {"N_lcalf", 1},
                                  {"N_lfoot", 1}, {"N_rthigh", 1}, {"N_rcalf", 1},   {"N_rfoot", 1},
                                  {"N_lheel", 2}, {"N_ltoe", 2},   {"N_rheel", 2},   {"N_rtoe", 2},
                                  {"N_trunkB", 3}, {nullptr, 0}};
constexpr name_value kDeathEffects[] = {{"N_hip", 3},   {"N_trunkA", 3}, {"N_maingun", 2}, {"N_rcv", 0},
                                        {"N_rhand", 2}, {"N_head", 3},   {"N_lthigh", 1},  {"N_lcalf", 1},
                                        {"N_lfoot", 1}, {"N_lheel", 2},  {"N_ltoe", 2},    {"N_rthigh", 1},
                                        {"N_rcalf", 1}, {"N_rfoot", 1},  {"N_rheel", 2},   {"N_rtoe", 2},
                                        {"N_trunkB", 3}, {nullptr, 0}};
// Joints thrown off at death frame 60, just before the model is switched to its b type.
constexpr name_value kDebris[] = {{"N_rcv", 0}, {"N_rhand", 0}, {"N_maingun", 0}, {nullptr, 0}};
// Run against the death frame counter. The row at 105 also has a null joint name, so the name
// cannot serve as the end mark; the leading -1 does.
constexpr effect_script_entry kDeathScript[] = {
    {0, -1, 1, 0, 1, "N_hip"},      {0, -1, 1, 0, 1, "N_rcv"},       {5, -1, 1, 1, 8, "N_hip"},
    {10, 10, 1, 2, 0, "N_hip"},     {16, 16, 1, 2, 11, "N_rhand"},   {28, 28, 1, 2, 4, "N_trunkA"},
    {35, 35, 1, 2, 12, "N_rthigh"}, {45, 45, 1, 2, 5, "N_lthigh"},   {50, -1, 1, 0, 1, "N_rthigh"},
    {55, -1, 1, 3, 1, "N_rthigh"},  {55, 55, 1, 2, 5, "N_maingun"},  {56, -1, 1, 3, 2, "N_lthigh"},
    {60, -1, 1, 0, 1, "N_lthigh"},  {65, 65, 1, 2, 0, "N_foot"},     {75, 75, 1, 2, 0, "N_maingun"},
    {76, -1, 1, 3, 2, "N_maingun"}, {105, 105, 1, 2, 5, nullptr},    {-1, 0, 0, 0, 0, nullptr},
};


// Places the boss on path point i facing point j; a point beyond the placement's is ignored.
void place(actor *a, int i, int j) {
  // Both points are read before anything is written, so a missing one leaves the boss where it
  // stood.
  vec3 p{}, q{};
  if (!actor_path_point_pos(a, i, &p.x, &p.y, &p.z) || !actor_path_point_pos(a, j, &q.x, &q.y, &q.z)) {
    stage_trace("boss2 point %d or %d beyond the placement's %d", i, j, actor_path_count(a));
    return;
  }
  // The position has to be set before the yaw, because actor_yaw_to works from a->base and would
  // otherwise measure from the old place.
  a->base.pos = p;
  a->base.rot.y = actor_yaw_to(&a->base, &q);
  if (a->display) a->display->position = p;
}

// boss2_main turns the display, gauge and weak flag on again at the start of its frame. Event -1
// comes later in the same frame, so the boss stays hidden only while that event keeps arriving.
void hide(actor *a, boss2_work *w) {
  if (a->display) a->display->flags &= ~static_cast<uint32_t>(dobj_active);
  if (w->gauge) parts_gauge_disable(w->gauge);
  parts_weak_flag_off(a);
  a->flags &= ~af_shootable;
}

void fire_shot(actor *a, bool main_gun, int player) {
  matrix44 m;
  // Without the socket's matrix there is no muzzle position, so no shot, sound or flash is made.
  if (!stage_boss_matrix(a->model, main_gun ? "S_WEPC0" : "S_WEPR0", &m)) return;
  // Row 3 of the matrix is the muzzle position and row 2 its forward direction.
  const vec3 p{m.m[3][0], m.m[3][1], m.m[3][2]}, d{m.m[2][0], m.m[2][1], m.m[2][2]};
  if (main_gun) {
    eshot_fire_rocket_fast(a, player, &p, nullptr, 1);
    fx_spawn_muzzle_flash(&p, &d, 3);
    actor_sound_near_far(134, 132, &p, 60);
    return;
  }
  // A negative player means no target and is tested first, so the player queries never get a
  // negative index. A spared player is still shot at; only the last argument of the tracking shot
  // changes from 1 to 0.
  const bool spared = player < 0 || !player_is_playing(player) || player_in_early_grace(player) ||
                      player_is_first_timer_last_life(player);
  eshot_fire_tracking(a, 0, player, &p, nullptr, actor_rand_shot_speed(), spared ? 0 : 1);
  actor_sound_near_far(153, 152, &p, 60);
  fx_spawn_muzzle_flash(&p, &d, 2);
}

// Called on odd sweep counts. Each socket fires one tracer, and a socket without a matrix is
// skipped without stopping the others.
void sweep_tracers(actor *a, boss2_work *w) {
  static constexpr const char *kSockets[3] = {"S_WEPR0", "S_WEPR1", "S_WEPR2"};
  static constexpr float kOffsets[3][2] = {{5, 0}, {-3.5f, 5}, {-3.5f, -5}};
  static constexpr float kSpeeds[3] = {0.9f, 1.2f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    matrix44 m;
    if (!stage_boss_matrix(a->model, kSockets[i], &m)) continue;
    const vec3 p{m.m[3][0], m.m[3][1], m.m[3][2]};
    // The direction turned by the row's offsets (degrees) in the muzzle frame.
    const float ox = kOffsets[i][0] * kPi / 180.0f, oy = kOffsets[i][1] * kPi / 180.0f;
    // Adds the sines of the two offsets along the muzzle's own side axes. With 5 degrees in the
    // first column, 0.087 of row 1 is subtracted from the forward row, which makes the vector
    // slightly longer than 1, hence the normalizing below.
    vec3 d{m.m[2][0] + std::sin(oy) * m.m[0][0] - std::sin(ox) * m.m[1][0],
           m.m[2][1] + std::sin(oy) * m.m[0][1] - std::sin(ox) * m.m[1][1],
           m.m[2][2] + std::sin(oy) * m.m[0][2] - std::sin(ox) * m.m[1][2]};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l > 0) d = vec3{d.x / l, d.y / l, d.z / l};
    tracer_fire(0, &p, &d, kSpeeds[i]);
    // One sound and one flash serve the whole volley, taken from the first socket.
    if (i == 0) {
      actor_sound_near_far(153, 152, &p, 60);
      fx_spawn_muzzle_flash(&p, &d, 2);
    }
  }
  w->recoil += 30.0f;
  stage_trace("boss2 sweep tracers count %d", w->sweep_counter);
}
}  // namespace

boss2_work *boss2_get_work(actor *a) { return actor_work<boss2_work>(a); }

// Gun angles in degrees for one sweep count; 90 counts make one turn of t. Pattern 1 at count 15
// has t = pi/3, so x = -30 * sin(pi) - 30 = -30 and y = -40 * sin(pi/2) = -40. Its x swings
// between -60 and 0, while the other patterns swing around zero.
void boss2_sweep_angles(int pattern, int count, float *x, float *y) {
  const float t = count * 2.0f * kPi / 90.0f;
  switch (pattern) {
  case 0: *x = -50.0f * std::sin(2.0f * t), *y = -40.0f * std::sin(3.5f * t); break;
  case 1: *x = -30.0f * std::sin(3.0f * t) - 30.0f, *y = -40.0f * std::sin(1.5f * t); break;
  default: *x = -40.0f * std::sin(1.2f * t), *y = -40.0f * std::sin(2.5f * t); break;
  }
}

// Sets up both kinds of placement. MOVE 0 gets the hit handler, the crew figure and the boss flag;
// MOVE 1 gets its own main function and the appearance motion. Shadow, gauge, markers and joint
// overrides are common to both.
void boss2_init(actor *a) {
  boss2_work *w = boss2_get_work(a);
  *w = boss2_work{};
  stage2_state *s = stage2_get_state();
  int move = a->placement.move;
  a->flag_byte = 1;
  if (move > 1) {
    stage_trace("boss2 MOVE %d taken as 1", move);
    move = 1;
  }
  if (move == 0) {
    // Only one boss may live at a time by this count. A second placement returns here, before a
    // gauge, markers or a crew figure have been created for it.
    if (s->boss_count >= 1) {
      if (a->display) a->display->flags &= ~static_cast<uint32_t>(dobj_active);
      actor_set_state(a, st_delete);
      stage_trace("boss2 second boss placement %d deleted", a->placement.id);
      return;
    }
    ++s->boss_count;
    a->boss_flag_byte = 1;
    a->placement.delete_cond = del_notdel;
    a->hit_handler = boss2_hit;
    // The enemy set leaves a model type's display object out of the shot tests; the parts publish
    // their hit shapes on it every frame.
    if (a->display) a->display->hit.hittable = 1;
    w->crew = actor_crew_create(a, "ENEMY00");
    w->crew_draw = static_cast<uint8_t>(rnd_below(4));
    w->crew_group = 255;
  } else {
    // The show-only placement runs boss2_appear_main, so it never reaches the choreographies or
    // the guns.
    a->on_main = boss2_appear_main;
    a->placement.delete_cond = del_next;
  }
  // The channel is left unset without a model, which is why later code tests both before stepping
  // a script.
  if (a->model) w->channel = motion_add_process(a->model);
  if (move == 1 && a->model && w->channel) motion_play_on(a->model, w->channel, "brd_appr", nullptr);
  motion_chscript_clear(&w->player);
  actor_shadow_create(a);
  actor_shadow_set_scale(a, 4.0f);
  a->hit_points = static_cast<int16_t>(s->c.boss_parts ? parts_body_hp(s->c.boss_parts) : 0);
  w->gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, s->c.boss_parts ? parts_body_hp_max(s->c.boss_parts) : 0,
                                "WALKER");
  // The gauge starts disabled; boss2_main enables it once the fight runs.
  if (w->gauge) parts_gauge_disable(w->gauge);
  w->markers = parts_markers_create(a, 0);
  parts_weak_flag_off(a);
  if (s->c.boss_parts) parts_markers_bind(s->c.boss_parts, w->markers);
  if (a->model) {
    // These joints take the override as their whole rotation, so the angles written by boss2_main
    // replace the motion's. The head's override is added to its motion instead.
    for (const char *j : {"N_trunkA", "N_rcv", "N_rhand"}) {
      obj_set_joint_override_mode(a->model, j, override_replace, 0);
      obj_set_joint_override_rot(a->model, j, 0, 0, 0);
    }
    obj_set_joint_override_mode(a->model, "N_head", override_add, 0);
    obj_set_joint_override_rot(a->model, "N_head", 0, 0, 0);
  }
  stage_trace("boss2 init placement %d MOVE %d", a->placement.id, move);
  actor_set_state(a, st_wait);
}

void boss2_appear_main(actor *a) {
  if (a->display) a->display->flags |= dobj_active;
  parts_weak_flag_on(a);
}

// Returns 1 when a new choreography was chosen, and 0 when no trigger fits or its choreography is
// already running.
int boss2_choose(actor *a) {
  boss2_work *w = boss2_get_work(a);
  const stage_progress p = actor_stage_progress();
  for (int t = 0; t < boss2_trigger_count; ++t) {
    // The frame must match exactly, so a trigger is passed over if its frame is never seen here.
    if (p.cur_area != kTriggers[t].area || p.area_frame != kTriggers[t].frame) continue;
    const process_motion_step *ca = boss2_choreography(t, 0), *cb = boss2_choreography(t, 1);
    // The area frame can stand still for several calls; this keeps a running A or B choreography
    // from restarting on each of them.
    if (w->choreo && (w->choreo == ca || w->choreo == cb)) return 0;
    // Whichever trigger is reached first plays the opening in place of its own choreography.
    if (!(w->flags & boss2_opening_played)) {
      w->choreo = boss2_opening();
      w->flags |= boss2_opening_played;
      stage_trace("boss2 choreography opening at area %d", p.cur_area);
    } else {
      // Even odds between A and B. A null B always gives A and draws no random number.
      const bool b = cb && rnd_below(100) >= 50;
      w->choreo = b ? cb : ca;
      stage_trace("boss2 choreography %d%c", kTriggers[t].area, b ? 'B' : 'A');
    }
    // Step 0 makes boss2_main reset the joints and start the script from its beginning.
    actor_set_step(a, 0);
    return 1;
  }
  return 0;
}

void boss2_event(actor *a, int code) {
  boss2_work *w = boss2_get_work(a);
  if (code != 0) stage_trace("boss2 event %d", code);
  // Standing point and faced point for codes 3 to 6: code 5 indexes row 2, which stands on point 2
  // and faces point 1.
  static constexpr int kPlaces[4][2] = {{0, 1}, {1, 2}, {2, 1}, {1, 0}};
  switch (code) {
  case 1: campath_freeze(); break;
  case 2: campath_unfreeze(); break;
  case 3: case 4: case 5: case 6: place(a, kPlaces[code - 3][0], kPlaces[code - 3][1]); break;
  case 7:
    // The boss2_main_gun flag means the gun has been destroyed, so codes 7 and 8 then do nothing.
    if (!(w->flags & boss2_main_gun)) w->flags |= boss2_burst_request;
    break;
  case 8:
    if (!(w->flags & boss2_main_gun)) w->flags |= boss2_shot_request;
    break;
  case 9: actor_area_force_next(); break;
  case 10:
    // Step 2 counts these 30 frames down in boss2_main and goes back to step 1, not 0, so the
    // script resumes where it paused.
    w->wait_counter = 30;
    actor_area_force_next();
    actor_set_step(a, 2);
    break;
  case 11: stage_crew_popup(w->crew, &w->crew_count, &w->crew_group, &w->crew_draw); break;
  case 12:
    if (w->crew) actor_crew_duck(w->crew);
    break;
  case 13: w->aim_bits |= boss2_body_tracking; break;
  case 14: w->aim_bits &= static_cast<uint8_t>(~boss2_body_tracking); break;
  case 15: {
    // Clamped because the level indexes the eight rows of kLevels.
    int level = diff_boss_level_index();
    level = level < 0 ? 0 : (level > 7 ? 7 : level);
    w->attack_state = 1;
    w->shots = 0;
    w->shots_per_attack = kLevels[level].shots;
    w->interval = kLevels[level].interval;
    w->aim_bits |= boss2_aimed_attack;
    break;
  }
  case 16: case 17: case 18:
    w->sweep_pattern = static_cast<int16_t>(code - 16);
    // The sweep itself runs in boss2_guns, and only while no aimed attack is in progress
    // (attack_state 0).
    w->sweep_counter = 0;
    w->flags |= boss2_sweeping;
    break;
  case -1: hide(a, w); break;
  default: break;
  }
}

void boss2_guns(actor *a) {
  boss2_work *w = boss2_get_work(a);
  if (!(w->flags & boss2_main_gun)) {
    // Code 7 leaves this request standing, so the muzzle effect repeats each frame until code 8
    // fires the gun and clears both requests.
    if (w->flags & boss2_burst_request) {
      matrix44 m;
      if (stage_boss_matrix(a->model, "N_maingun", &m)) fx_spawn_gunfire(&m, rnd_below(100), 5);
    }
    if (w->flags & boss2_shot_request) {
      w->flags &= static_cast<uint8_t>(~(boss2_burst_request | boss2_shot_request));
      actor_wobble_start(w->wobble, 2);
      fire_shot(a, true, diff_pick_target_player());
    }
  }
  const vec3 cam = stage_camera_position();
  vec3 aim{};
  actor_joint_aim_angles(a->model, "N_rcv", &cam, &aim);
  // The aimed attack goes through 1 (turn to the camera), 2 (warning shake), 3 (shots) and back to
  // 0. State 0 either sweeps or brings the gun to rest.
  switch (w->attack_state) {
  case 0:
    if (w->flags & boss2_sweeping) {
      boss2_sweep_angles(w->sweep_pattern, w->sweep_counter, &w->gun[0], &w->gun[1]);
      // Counts 0 to 120 are played, and the odd ones fire, which makes 60 volleys per sweep.
      if (w->sweep_counter & 1) sweep_tracers(a, w);
      if (++w->sweep_counter > 120) w->flags &= static_cast<uint8_t>(~boss2_sweeping);
    } else {
      // Wrapping first makes the gun return to zero the short way round after a sweep or an
      // attack.
      w->gun[0] = stage_clamp(stage_toward(stage_wrap180(w->gun[0]), 0, 0.5f), -30, 30);
      w->gun[1] = stage_clamp(stage_toward(stage_wrap180(w->gun[1]), 0, 0.5f), -40, 40);
    }
    break;
  case 1: {
    if (w->aim_counter < 30) ++w->aim_counter;
    // The turning step grows from 0.1 to 3.0 degrees over 30 frames, so the gun starts slowly and
    // then catches up.
    const float k = w->aim_counter * 0.1f;
    w->gun[0] = stage_clamp(stage_toward(w->gun[0], aim.x, k), -30, 30);
    w->gun[1] = stage_clamp(stage_toward(w->gun[1], aim.y, k), -40, 40);
    if (std::fabs(w->gun[0] - aim.x) < 3 && std::fabs(w->gun[1] - aim.y) < 3) {
      w->attack_state = 2;
      w->aim_counter = 0;
    }
    break;
  }
  case 2: {
    w->gun[0] = aim.x;
    w->gun[1] = aim.y;
    const int k = w->aim_counter;
    // The hand shakes by turns to either side and settles: +5 at k = 0, -2.5 at k = 15, close to
    // zero at k = 29.
    w->hand[1] = (k & 1 ? -5.0f : 5.0f) * (1.0f - k / 30.0f);
    matrix44 m;
    if (!(w->flags & boss2_right_arm)) {
      if (stage_boss_matrix(a->model, "N_rhand", &m)) fx_spawn_gunfire(&m, rnd_below(100), 4);
    } else if ((k & 2) && stage_boss_matrix(a->model, "N_rhand", &m)) {
      const vec3 p{m.m[3][0], m.m[3][1], m.m[3][2]};
      const vec3 d{m.m[2][0] * 0.04f, m.m[2][1] * 0.04f, m.m[2][2] * 0.04f};
      fx_spawn_debris_burst(&p, &d, 1);
      fx_spawn_puff(p.x, p.y, p.z, 0, 0, 0, 1.0f, 19);
    }
    if (++w->aim_counter >= 30) {
      w->attack_state = 3;
      w->aim_counter = 0;
      // Stored in a byte and read back through int8_t, so a pick of -1 survives as -1.
      w->target = static_cast<uint8_t>(diff_pick_target_player() & 0xff);
    }
    break;
  }
  case 3:
    // The zero test must come first, since it keeps the modulo from dividing by zero. An interval
    // of 3 shoots at counts 3, 6 and 9.
    if (w->interval == 0 || ++w->aim_counter % w->interval == 0) {
      vec3 pos{};
      player_get_position(static_cast<int8_t>(w->target), &pos);
      if (actor_joint_aim_angles(a->model, "N_rcv", &pos, &aim)) {
        w->gun[0] = stage_clamp(aim.x, -30, 30);
        w->gun[1] = stage_clamp(aim.y, -40, 40);
      }
      // A destroyed arm still gets a shot off about one time in ten. The shot counter rises either
      // way, so the attack lasts equally long.
      if (!(w->flags & boss2_right_arm) || rnd_below(100) < 10) fire_shot(a, false, static_cast<int8_t>(w->target));
      ++w->shots;
      if (w->shots > w->shots_per_attack) {
        w->attack_state = 0;
        w->aim_bits &= static_cast<uint8_t>(~boss2_aimed_attack);
      }
    }
    break;
  default:
    w->attack_state = 0;
    break;
  }
}

// One frame of the fight: part states, crew, footsteps, camera, choreography, joint angles, then
// the guns. The choreography must be chosen before the step switch, so that a new one is started
// in the same frame.
void boss2_main(actor *a) {
  boss2_work *w = boss2_get_work(a);
  stage2_state *s = stage2_get_state();
  if (a->display) a->display->flags |= dobj_active;
  if (w->gauge) parts_gauge_enable(w->gauge);
  parts_weak_flag_on(a);
  // Destroyed groups are latched into the flags that boss2_event and boss2_guns test: group 1 is
  // the main gun, group 0 the right arm.
  if (s->c.boss_parts && parts_group_destroyed(s->c.boss_parts, 1)) w->flags |= boss2_main_gun;
  if (s->c.boss_parts && parts_group_destroyed(s->c.boss_parts, 0)) w->flags |= boss2_right_arm;
  // A head hit ends the fight at once; returning here keeps the script and guns from acting after
  // the fall.
  if (w->crew && actor_crew_head_hit(a, w->crew)) {
    boss2_crew_kill(a);
    return;
  }
  if (w->crew) actor_crew_update(w->crew);
  static constexpr const char *kFeet[2] = {"S_FOOTRFR", "S_FOOTLFL"};
  static constexpr int kSounds[2] = {54, 55};
  for (int i = 0; a->model && i < 2; ++i)
    if (actor_footstep_sound(a, kFeet[i], &w->foot[i], kSounds[i], 10, 300)) {
      actor_joint_dust(a, kFeet[i], 1);
      stage2_footstep_shake(&a->base.pos);
    }
  // Camera: the look-at point above the boss, blend by the area table.
  const stage_progress p = actor_stage_progress();
  stage_camera_set_point(&s->cam, a->base.pos.x, a->base.pos.y + 3.0f, a->base.pos.z);
  float target = 1.0f, rate = 0.1f;
  for (const lookat_row *r = kLookAt; r->area >= 0; ++r)
    if (r->area == p.cur_area && r->from <= p.area_frame && (r->to < 0 || r->to >= p.area_frame)) {
      target = r->target;
      rate = r->rate;
      break;
    }
  stage_camera_set_blend(&s->cam, target, rate);
  campath_set_hook(0, stage2_lookat_hook);
  stage_camera_blend_step(&s->cam);
  boss2_choose(a);
  switch (a->step) {
  case 0:
    motion_chscript_clear(&w->player);
    motion_chscript_start(&w->player, w->choreo, 0);
    if (a->model)
      for (const char *j : {"N_trunkA", "N_rcv", "N_rhand", "N_head"}) obj_set_joint_override_rot(a->model, j, 0, 0, 0);
    if (w->crew) actor_crew_hide(w->crew);
    // Drops body tracking left on by the previous choreography, whose code 14 may not have been
    // reached.
    w->aim_bits = 0;
    actor_next_step(a);
    break;
  case 1:
    // Without a model or channel the script cannot be stepped. An active player then yields no
    // event, and an inactive one yields -1, which hides the boss.
    boss2_event(a, a->model && w->channel ? motion_chscript_step(a->model, w->channel, &w->player)
                                          : (w->player.active && w->choreo ? 0 : -1));
    break;
  default:
    if (--w->wait_counter <= 0) actor_set_step(a, 1);
    break;
  }
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  vec3 aim{};
  const vec3 cam = stage_camera_position();
  const bool has_aim = actor_joint_aim_angles(a->model, "N_trunkA", &cam, &aim) != 0;
  if ((w->aim_bits & boss2_body_tracking) && has_aim) {
    w->body[0] = stage_toward(w->body[0], aim.x, 2);
    w->body[1] = stage_toward(w->body[1], aim.y, 2);
  } else {
    w->body[0] = stage_toward(w->body[0], 0, 2);
    w->body[1] = stage_toward(w->body[1], 0, 2);
  }
  // Only the tracked turn is limited, to 15 and 90 degrees. The wobble is added after this, so a
  // hit can push the trunk a little further.
  w->body[0] = stage_clamp(w->body[0], -15, 15);
  w->body[1] = stage_clamp(w->body[1], -90, 90);
  if (a->model) {
    obj_set_joint_override_rot(a->model, "N_trunkA", wa + w->body[0], w->body[1], wb);
    obj_set_joint_override_rot(a->model, "N_rcv", w->gun[0], w->gun[1], 0);
    obj_set_joint_override_rot(a->model, "N_rhand", w->hand[0], w->hand[1], w->hand[2]);
  }
  // Runs after the overrides are written, so gun and hand angles computed here reach the model on
  // the next frame.
  boss2_guns(a);
  // The object's position, not the display object's: that one follows the root joint, and the
  // root's offset would be added again every frame.
  if (a->model) {
    pose o{};
    obj_get_pos_rot(a->model, &o);
    a->base.pos = o.pos;
  }
}

// Only result 2 of the part hit brings the boss down and returns 1; any other result leaves the
// fight going.
int32_t boss2_hit(actor *a) {
  boss2_work *w = boss2_get_work(a);
  if (stage_boss_part_hit(a, stage2_get_state()->c.boss_parts, w->gauge, w->wobble, kSparks) != 2) return 0;
  boss2_fall(a);
  return 1;
}

void boss2_fall(actor *a) {
  // Must come before the defeat position is copied below, or the camera would circle the place
  // where the boss was hit.
  place(a, 1, 2);
  actor_area_block();
  actor_set_boss_phase(1);
  stage2_state *s = stage2_get_state();
  s->cam.defeat = a->base.pos;
  s->cam.orbit_frames = 0;
  stage_trace("boss2 fall at %.1f %.1f %.1f", a->base.pos.x, a->base.pos.y, a->base.pos.z);
}

// The head shot takes the same fall as a normal defeat, then empties the body's hit points. The
// crew_kill mark is read by boss2_dead to choose the extra comment.
void boss2_crew_kill(actor *a) {
  boss2_fall(a);
  parts_zero_body_hp(stage2_get_state()->c.boss_parts);
  a->hit_points = 0;
  const int player = a->display ? a->display->hit.record.shooter : 0;
  actor_mark_shot_kill(player, a);
  stage2_get_state()->crew_kill = 1;
  stage_trace("boss2 crew kill by player %d", player);
}

// Driven by dead_frames, which counts up once per call: frame 0 starts the effects and the death
// motion, 60 throws the debris, and 120 reports the boss as done.
void boss2_dead(actor *a) {
  boss2_work *w = boss2_get_work(a);
  stage2_state *s = stage2_get_state();
  const int f = w->dead_frames;
  campath_set_hook(0, stage2_defeat_orbit_hook);
  matrix44 hip;
  // The orbit centre follows the hip while the body falls. If the joint can't be read, the last
  // position stays.
  if (a->model && obj_get_joint_matrix(a->model, "N_hip", &hip)) s->cam.defeat = vec3{hip.m[3][0], hip.m[3][1], hip.m[3][2]};
  post_set_afterimage(170);
  if (f == 0) {
    if (a->model) obj_set_joint_override_rot(a->model, "N_trunkA", 0, 0, 0);
    hud_announce_boss_kill(kill_player(a->kill_record));
    if (a->model) actor_joint_effects_start(a->model, kDeathEffects);
    actor_sound_near_far(67, 68, &a->base.pos, 30);
    if (s->crew_kill) hud_show_boss_comment(1);
    // The fight's script is cleared first, so the step further down already plays the death moves
    // in this same frame.
    motion_chscript_clear(&w->player);
    motion_chscript_start(&w->player, boss2_death_moves(), 0);
  }
  if ((f == 30 || f == 60 || f == 90) && a->model) actor_joint_effects_start(a->model, kDeathEffects);
  if (f == 60 && a->model) {
    actor_debris_throw(a, kDebris);
    obj_switch_to_b_type(a->model);
  }
  if (f == 108) snd_play_se(261);
  // The stage script learns of the defeat only here, so the death sequence has 120 frames before
  // boss_done is set.
  if (f == 120) {
    s->c.boss_done = 1;
    stage_trace("script 2 boss_done");
  }
  if (a->model && w->channel) motion_chscript_step(a->model, w->channel, &w->player);
  if (a->model) actor_effect_script_run(a, kDeathScript, f);
  ++w->dead_frames;
}

// Releases what boss2_init created. The crew pointer is set only for MOVE 0, so a show-only
// placement hands over a null one.
void boss2_delete(actor *a) {
  boss2_work *w = boss2_get_work(a);
  stage_boss_release(&w->gauge, &w->markers, &w->crew);
}

// The object kind table's row 1 names these.
void boss2_soldier_init(actor *a) { boss2_init(a); }
void boss2_soldier_main(actor *a) { boss2_main(a); }
void boss2_soldier_dead(actor *a) { boss2_dead(a); }
void boss2_soldier_delete(actor *a) { boss2_delete(a); }

// The table has internal linkage, so other files can reach it only through this function.
const effect_script_entry *boss2_death_script() { return kDeathScript; }
