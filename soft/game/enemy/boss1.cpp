// The stage-1 four-legged boss: a new appearance on every path of the route network, one of the
// path's three patterns, the flamethrower, arm gun, main gun and missile volleys, the rider, the
// fall and the death sequence. Hit points live in the stage's shared part table.
#include "enemy/boss1.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/missile.h"
#include "enemy/stage1.h"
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
#include <cstdlib>

namespace {
// Drives a boss whose behaviour is scripted by its motion choreography. boss1_init picks a pattern
// that the surviving parts still allow; boss1_main then runs the script, whose event codes only
// set flags, requests and states, and the missile, gun, joint and flame steps after it act on them
// in the same update. Destroyed parts are read back from the stage's shared table, so damage
// carries over although the work block is cleared on each init. A lost body or a hit on the rider
// leads to boss1_fall, and boss1_dead plays the timed collapse.
constexpr float kRad = 3.14159265358979f / 180.0f;

// Chosen by the difficulty level in boss1_attack_setup: the shot limit of one arm-gun attack and
// the updates between two shots.
struct level_row {
  uint8_t shots, interval;
};
constexpr level_row kLevels[8] = {{4, 3}, {4, 4}, {6, 3}, {8, 3}, {10, 3}, {12, 3}, {14, 3}, {16, 3}};

constexpr const char *kMissileSockets[8] = {"S_WEPM1", "S_WEPM2", "S_WEPM10", "S_WEPM4",
                                            "S_WEPM5", "S_WEPM6", "S_WEPM7",  "S_WEPM8"};

// Storing the player number plus one leaves 0 free to end the table.
struct flame_hit {
  int16_t frame, player;  // player number + 1
};
constexpr flame_hit kHitsA[] = {{190, 4}, {200, 3}, {208, 2}, {215, 1}, {0, 0}};
constexpr flame_hit kHitsB[] = {{130, 1}, {140, 2}, {150, 3}, {160, 4}, {0, 0}};

constexpr name_value kEffectsA[] = {{"N_hip", 3},     {"N_trunkB", 3},  {"N_larm", 3},   {"N_lforearm", 1},
                                    {"N_rarm", 2},    {"N_rforearm", 2}, {"N_lFthigh", 1}, {"N_lFcalf", 3},
                                    {"N_rFthigh", 2}, {"N_rFcalf", 3},  {"N_rBthigh", 0}, {"N_rBcalf", 3},
                                    {"N_lBthigh", 0}, {"N_lBcalf", 3},  {nullptr, 0}};
constexpr name_value kEffectsB[] = {{"N_hip", 1},     {"N_trunkB", 2},  {"N_larm", 0},   {"N_lforearm", 0},
                                    {"N_rarm", 1},    {"N_rforearm", 0}, {"N_lFthigh", 3}, {"N_lFcalf", 1},
                                    {"N_rFthigh", 3}, {"N_rFcalf", 0},  {"N_rBthigh", 1}, {"N_rBcalf", 0},
                                    {"N_lBthigh", 1}, {"N_lBcalf", 1},  {nullptr, 0}};
constexpr name_value kDebris[] = {{"N_rcv", 0},   {"N_rarm", 0},  {"N_rforearm", 0}, {"N_rhand", 0}, {"N_lcv", 0},
                                  {"N_larm", 0},  {"N_lforearm", 0}, {"N_lhand", 0}, {nullptr, 0}};
constexpr name_value kSpark[] = {{"N_trunkA", 3}, {nullptr, 0}};

// Offsets are added to the boss's position, and frame counts from the start of the death sequence.
struct impact_row {
  int16_t frame;
  float dx, dy, dz;
  int16_t kind;
};
constexpr impact_row kImpacts[] = {{5, 0, 1, 2, 0},  {12, 0, 2, 3, 0}, {28, 0, 2, -2, 0}, {42, 0, 3, 2, 0},
                                   {50, 2, 1, 0, 4}, {56, 0, 2, 2, 0}, {76, -2, 1, 2, 0}, {86, 0, 2, 2, 0},
                                   {90, 0, 2, 0, 5}};

// control packs the pattern into bits 0 to 4, the missile request into 5 to 8 and the runner state
// into 11 to 14. The state is not masked here, so it must stay below 16 or it spills into higher
// bits.
void set_runner(boss1_work *w, int state) { w->control = (w->control & ~(15u << 11)) | (static_cast<uint32_t>(state) << 11); }
void set_pattern(boss1_work *w, int p) { w->control = (w->control & ~31u) | static_cast<uint32_t>(p & 31); }
void set_request(boss1_work *w, int n) { w->control = (w->control & ~(15u << 5)) | (static_cast<uint32_t>(n & 15) << 5); }


void flame_idle() {
  fx_flame_set_mode(2);
  fx_flame_set_aux_b(0);
  fx_flame_set_aux_a(0);
  fx_flame_set_firing(0);
}
void flame_set(int mode, int aux_b, int aux_a, int firing) {
  fx_flame_set_mode(mode);
  fx_flame_set_aux_b(aux_b);
  fx_flame_set_aux_a(aux_a);
  fx_flame_set_firing(firing);
}

// Holds the body motion while the runner waits in states 2 to 4; each pause needs a resume_channel
// on the way back to state 1, or the motion stays halted.
void pause_channel(actor *a, boss1_work *w) {
  if (a->model && w->channel) motion_pause_process(a->model, w->channel);
}
void resume_channel(actor *a, boss1_work *w) {
  if (a->model && w->channel) motion_resume_process(a->model, w->channel);
}

vec3 boss_pos(const actor *a) { return a->base.pos; }

// Fires from the gun's socket: matrix row 3 gives the position and row 2 the direction, read after
// the muzzle has been advanced. A socket that cannot be resolved means no shot.
void fire_shot(actor *a, bool main_gun, int hits, int player) {
  matrix44 m;
  const char *socket = main_gun ? "S_WEPC0" : "S_WEPL0";
  if (!stage_boss_matrix(a->model, socket, &m)) return;
  actor_muzzle_advance(&m, main_gun ? 0.2f : 0.1f);
  const vec3 p{m.m[3][0], m.m[3][1], m.m[3][2]}, d{m.m[2][0], m.m[2][1], m.m[2][2]};
  fx_spawn_muzzle_flash(&p, &d, main_gun ? 3 : 2);
  if (main_gun) {
    eshot_fire_rocket_fast(a, player, &p, nullptr, hits);
    actor_sound_near_far(134, 132, &p, 60);
  } else {
    // hits is tested first, so a missing target, passed as -1 with hits 0, is never looked up as a
    // player.
    const int damage = hits && player_is_playing(player) ? 1 : 0;
    eshot_fire_tracking(a, 0, player, &p, nullptr, actor_rand_shot_speed(), damage);
    actor_sound_near_far(153, 152, &p, 60);
  }
}

// A player who continued within the last 900 gets one redraw; the second pick stands, even if it
// is the same player.
int pick_target() {
  int t = diff_pick_target_player();
  if (t >= 0 && diff_continued_within(t, 900)) t = diff_pick_target_player();
  return t;
}

void guns(actor *a, boss1_work *w) {
  // The burst request shows gunfire on each update until a shot request arrives; that shot clears
  // both. Nothing happens here once the gun is destroyed.
  if (!(w->flags & boss1_main_gun)) {
    if (w->flags & boss1_burst_request) {
      matrix44 m;
      if (stage_boss_matrix(a->model, "N_maingun", &m)) fx_spawn_gunfire(&m, rnd_below(100), 5);
    }
    if (w->flags & boss1_shot_request) {
      w->flags &= static_cast<uint16_t>(~(boss1_burst_request | boss1_shot_request));
      const int t = pick_target();
      fire_shot(a, true, 1, t);
      actor_wobble_start(w->wobble, 2);
    }
  }
  if (w->flags & boss1_left_arm) return;
  vec3 aim{0, 0, 0};
  const vec3 cam = stage_camera_position();
  const bool has_aim = actor_joint_aim_angles(a->model, "N_lhand", &cam, &aim) != 0;
  // The arm gun goes from rest (0) through aiming (1) and a shaking wind-up (2) to firing (3).
  // boss1_attack_setup starts it at 1, and it returns to 0 by itself.
  switch (w->attack_state) {
  case 0:
    w->lhand[0] = stage_clamp(stage_toward(w->lhand[0], 0, 0.5f), -30, 30);
    w->lhand[1] = stage_clamp(stage_toward(w->lhand[1], 0, 0.5f), -40, 40);
    break;
  case 1: {
    w->flags |= boss1_turn_fast;
    if (w->aim_counter < 30) ++w->aim_counter;
    // The turning rate rises over 30 updates from 1/30 to 1, so the arm starts gently.
    const float k = w->aim_counter / 30.0f;
    w->lhand[0] = stage_toward(w->lhand[0], aim.x, k);
    w->lhand[1] = stage_toward(w->lhand[1], aim.y, k);
    // Without an aim solution the state moves on at once instead of waiting for angles that cannot
    // be reached.
    if (!has_aim || (std::fabs(w->lhand[0] - aim.x) < 1 && std::fabs(w->lhand[1] - aim.y) < 1)) {
      w->attack_state = 2;
      w->aim_counter = 0;
    }
    break;
  }
  case 2: {
    w->lhand[0] = aim.x;
    const int k = w->aim_counter;
    // The aim jumps to either side on alternate updates and settles: 5 degrees at k = 0, about 2.5
    // at k = 15, nearly none at 29.
    w->lhand[1] = aim.y + (k & 1 ? -5.0f : 5.0f) * (1.0f - k / 30.0f);
    matrix44 m;
    if (stage_boss_matrix(a->model, "N_lhand", &m)) fx_spawn_gunfire(&m, rnd_below(100), 4);
    if (++w->aim_counter >= 30) {
      w->attack_state = 3;
      w->aim_counter = 0;
    }
    break;
  }
  case 3:
    // The zero test must come first, as it guards the remainder. With interval 3 the shots fall on
    // counts 3, 6, 9 and so on.
    if (w->interval == 0 || ++w->aim_counter % w->interval == 0) {
      const int t = diff_pick_target_player();
      if (t >= 0) {
        vec3 pos{};
        player_get_position(t, &pos);
        if (actor_joint_aim_angles(a->model, "N_lhand", &pos, &aim)) {
          w->lhand[0] = aim.x;
          w->lhand[1] = aim.y;
        }
      }
      ++w->shots;
      // The gun keeps firing without a target or at a player who has just continued, but those
      // shots carry no damage.
      fire_shot(a, false, t >= 0 && !diff_continued_within(t, 900), t);
      w->recoil += 30.0f;
      if (w->recoil > 360.0f) w->recoil = 0;
      // The test is for more than the limit, so a limit of 4 ends the attack on the fifth shot.
      // Dropping both turn flags puts the body back to its slow turn.
      if (w->shots > w->shots_per_attack) {
        w->flags &= static_cast<uint16_t>(~(boss1_turn_fast | boss1_locked_on));
        w->attack_state = 0;
      }
    }
    break;
  default:
    w->attack_state = 0;
    break;
  }
}

// Writes the joint overrides for this update. It has to run after guns, which may have changed the
// left hand's angles.
void aim_joints(actor *a, boss1_work *w) {
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  const vec3 cam = stage_camera_position();
  vec3 aim{};
  if (w->flags & boss1_arms_track) {
    if (actor_joint_aim_angles(a->model, "N_rhand", &cam, &aim)) {
      w->rhand[0] = stage_clamp(stage_toward(w->rhand[0], aim.x, 2), -20, 20);
      w->rhand[1] = stage_clamp(stage_toward(w->rhand[1], aim.y, 1), -15, 15);
    }
    if (actor_joint_aim_angles(a->model, "N_lhand", &cam, &aim)) {
      w->lhand[0] = stage_clamp(stage_toward(w->lhand[0], aim.x, 2), -20, 20);
      w->lhand[1] = stage_clamp(stage_toward(w->lhand[1], aim.y, 1), -15, 15);
    }
  }
  if (!(w->flags & boss1_turn_frozen) && actor_joint_aim_angles(a->model, "N_trunkA", &cam, &aim)) {
    const float target = stage_wrap180(aim.y);
    // A locked body takes the target yaw directly. The fast turn locks itself once within one
    // degree, while the slow turn has no such step and keeps easing towards the camera.
    if (w->flags & boss1_locked_on) {
      w->body_yaw = target;
    } else if (w->flags & boss1_turn_fast) {
      w->body_yaw = stage_toward(w->body_yaw, target, 2);
      if (std::fabs(w->body_yaw - target) < 1) w->flags |= boss1_locked_on;
    } else {
      w->body_yaw = stage_clamp(stage_toward(w->body_yaw, target, 1), -360, 360);
    }
  }
  if (!a->model) return;
  obj_set_joint_override_rot(a->model, "N_lcv", 0, w->lcv_yaw, 0);
  obj_set_joint_override_rot(a->model, "N_lhand", w->lhand[0], w->lhand[1], w->lhand[2]);
  obj_set_joint_override_rot(a->model, "N_rcv", 0, w->rcv_yaw, 0);
  obj_set_joint_override_rot(a->model, "N_rhand", w->rhand[0], w->rhand[1], 0);
  // This joint is in replace mode, so the wobble has to be merged with the body yaw here; the
  // other joints add to the motion.
  obj_set_joint_override_rot(a->model, "N_trunkA", wa, w->body_yaw, wb);
}

void flame_update(actor *a, boss1_work *w) {
  if (!w->flame) w->flame = fx_flame_start();  // refused while another emitter lives
  if (!w->flame) return;
  // boss1_flame_timing stops touching the flame once the right arm is gone, so it is forced idle
  // here on each update.
  if (w->flags & boss1_right_arm) {
    flame_idle();
    return;
  }
  matrix44 m;
  if (!stage_boss_matrix(a->model, "S_WEPR0", &m)) return;
  fx_flame_set_pos(m.m[3][0], m.m[3][1], m.m[3][2]);
  fx_flame_set_dir(m.m[2][0], m.m[2][1], m.m[2][2]);
}

void footsteps(actor *a, boss1_work *w) {
  static constexpr const char *kNulls[4] = {"S_FOOTRBC", "S_FOOTLBC", "S_BOOTRBC", "S_BOOTLBC"};
  static constexpr int kSounds[4] = {55, 54, 55, 54};
  if (!a->model) return;
  // Each foot has its own entry in w->foot, so their contacts are tracked apart; dust rises only
  // when the step sounded.
  for (int i = 0; i < 4; ++i)
    if (actor_footstep_sound(a, kNulls[i], &w->foot[i], kSounds[i], 10, 300)) actor_joint_dust(a, kNulls[i], 1);
}
}  // namespace

boss1_work *boss1_get_work(actor *a) { return actor_work<boss1_work>(a); }

// Only ever adds flags. A part counts as destroyed from then on, until boss1_init clears the work
// block and reads the table again.
void boss1_update_damage(actor *a) {
  boss1_work *w = boss1_get_work(a);
  const part_table *t = stage1_get_state()->c.boss_parts;
  if (!t) return;
  if (parts_group_destroyed(t, 1)) w->flags |= boss1_right_arm;
  if (parts_group_destroyed(t, 0)) w->flags |= boss1_left_arm;
  if (parts_group_destroyed(t, 2)) w->flags |= boss1_main_gun;
}

void boss1_init(actor *a) {
  boss1_work *w = boss1_get_work(a);
  *w = boss1_work{};
  stage1_state *s = stage1_get_state();
  if (a->display) a->display->flags &= ~static_cast<uint32_t>(dobj_active);
  w->row = stage1_area_row();
  // Must follow the clearing of the work block and come before the pattern choice, which tests its
  // flags.
  boss1_update_damage(a);
  const int start = (rnd_below(300) / 3) % 3;
  // Tries the three patterns in a circle from a random start, for example 2, 0, 1, and stops at
  // the first whose mask names no destroyed part. If all three are ruled out, the last one tried
  // stays.
  for (int i = 0; i < 3 && w->row; ++i) {
    const int k = (start + i) % 3;
    set_pattern(w, w->row->pattern[k]);
    if (!(w->row->mask[k] & w->flags)) break;
  }
  stage1_mark_boss_start();
  w->flame = fx_flame_start();
  // The emitter may be refused here; flame_update asks again on later updates.
  if (w->flame) flame_idle();
  const int pattern = boss1_pattern(w);
  // These two patterns place the boss at a fixed spot for the current path and turn it to the
  // camera.
  if (pattern == 7 || pattern == 8) {
    const int path = actor_stage_progress().cur_path;
    a->base.pos = path == 6   ? vec3{-120.9155f, -6.0f, -146.1010f}
                  : path == 9 ? vec3{-121.8471f, -6.0f, -160.9480f}
                              : vec3{-134.2391f, -6.0f, -152.7177f};
    const vec3 cam = stage_camera_position();
    a->base.rot.y = actor_yaw_to(&a->base, &cam);
  }
  a->placement.delete_cond = del_next;
  w->rider = actor_crew_create(a, "DEMOMASTER05");
  a->hit_handler = boss1_hit;
  // The enemy set leaves a model type's display object out of the shot tests; the parts publish
  // their hit shapes on it every frame.
  if (a->display) a->display->hit.hittable = 1;
  actor_shadow_create(a);
  actor_shadow_set_scale(a, 5.0f);
  if (a->model) w->channel = motion_add_process(a->model);
  motion_chscript_clear(&w->player);
  w->choreo = nullptr;
  // Body hit points come from the shared table too, so an earlier appearance's damage still
  // counts.
  a->hit_points = static_cast<int16_t>(s->c.boss_parts ? parts_body_hp(s->c.boss_parts) : 0);
  w->gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, s->c.boss_parts ? parts_body_hp_max(s->c.boss_parts) : 0,
                                "QUAD WALKER");
  if (w->gauge) parts_gauge_disable(w->gauge);
  w->markers = parts_markers_create(a, 1);
  parts_weak_flag_on(a);
  if (s->c.boss_parts) parts_markers_bind(s->c.boss_parts, w->markers);
  if (a->model) {
    for (const char *j : {"N_lhand", "N_rhand", "N_lcv", "N_rcv", "N_head"}) {
      obj_set_joint_override_mode(a->model, j, override_add, 0);
      obj_set_joint_override_rot(a->model, j, 0, 0, 0);
    }
    obj_set_joint_override_mode(a->model, "N_trunkA", override_replace, 0);
    obj_set_joint_override_rot(a->model, "N_trunkA", 0, 0, 0);
    if (w->channel) motion_play_on(a->model, w->channel, "quad_stndp", nullptr);
  }
  stage_trace("boss1 init path %d pattern %d flags %x", actor_stage_progress().cur_path, pattern, w->flags);
  actor_set_state(a, st_wait);
}

// Plays the pattern's choreography and acts on its event codes. State 0 starts the script and
// falls through to state 1, which steps it; codes 2, 3 and 4 pause the motion and become the
// runner state of the same number until their wait is over.
void boss1_run_script(actor *a) {
  boss1_work *w = boss1_get_work(a);
  switch (boss1_runner_state(w)) {
  case 0:
    w->choreo = boss1_choreography(boss1_pattern(w));
    motion_chscript_clear(&w->player);
    motion_chscript_start(&w->player, w->choreo, 0);
    set_runner(w, 1);
    [[fallthrough]];
  case 1: {
    // Without a model or channel the code is -1, which matches no event.
    const int code = a->model && w->channel ? motion_chscript_step(a->model, w->channel, &w->player) : -1;
    if (code > 0) stage_trace("boss1 event %d", code);
    switch (code) {
    case 2: case 3: case 4:
      pause_channel(a, w);
      w->runner_counter = 0;
      set_runner(w, code);
      break;
    case 5:
      // Releases the camera path, which runner state 2 freezes when it ends, and sets the look-at
      // blend back to 1.
      stage1_lookat_set_blend(1.0f, 0.1f);
      campath_unfreeze();
      break;
    case 6:
      // Requests are refused once the gun is gone, because guns would no longer clear them.
      if (!(w->flags & boss1_main_gun)) w->flags |= boss1_burst_request;
      break;
    case 7:
      if (!(w->flags & boss1_main_gun)) w->flags |= boss1_shot_request;
      break;
    case 8:
      w->flags = static_cast<uint16_t>((w->flags | boss1_turn_fast) & ~boss1_turn_frozen);
      break;
    case 9:
      w->flags = static_cast<uint16_t>((w->flags | boss1_locked_on) & ~boss1_turn_frozen);
      break;
    case 10:
      w->flags |= boss1_turn_frozen;
      break;
    case 11:
      w->flags &= static_cast<uint16_t>(~(boss1_turn_fast | boss1_locked_on | boss1_turn_frozen));
      break;
    case 12:
      if (!(w->flags & boss1_left_arm)) boss1_attack_setup(a);
      break;
    case 13:
      {
        stage1_state *s = stage1_get_state();
        stage_crew_popup(w->rider, &s->crew_count, &s->crew_group, &s->crew_draw);
      }
      break;
    case 14:
      if (w->rider) actor_crew_duck(w->rider);
      break;
    default:
      break;
    }
    break;
  }
  case 2: {
    const vec3 p = boss_pos(a);
    stage1_lookat_set_point(p.x, p.y + 7.0f, p.z);
    stage1_lookat_set_blend(0.0f, 0.3f);
    // The view is held on a point 7 above the boss for 40 updates; then the camera path freezes
    // and the script goes on.
    if (++w->runner_counter >= 40) {
      campath_freeze();
      resume_channel(a, w);
      set_runner(w, 1);
    }
    break;
  }
  case 3:
    // Asks for missiles 0 to 7 at counts 0, 4 and so on up to 28. Only one request fits in
    // control, so the gap of four updates is also the time a launch has to succeed before the next
    // one overwrites it.
    if (w->runner_counter % 4 == 0 && w->runner_counter <= 28) boss1_request_missile(a, w->runner_counter / 4);
    if (++w->runner_counter >= 32) {
      resume_channel(a, w);
      set_runner(w, 1);
    }
    break;
  // Holds the motion until no missile is left.
  case 4:
    if (missile_count() == 0) {
      resume_channel(a, w);
      set_runner(w, 1);
    }
    break;
  default:
    set_runner(w, 1);
    break;
  }
}

// Matches the exact frame, so a frame passed over deals no hit. In pattern 2, frame 190 holds 4,
// which is player index 3. Returns the index hit, or -1 when the frame is not listed or that
// player is not playing.
int boss1_flame_hits(int pattern, int f) {
  for (const flame_hit *h = pattern == 2 ? kHitsA : kHitsB; h->player; ++h)
    if (h->frame == f) {
      if (!player_is_playing(h->player - 1)) return -1;
      player_take_hit(h->player - 1, 5);
      return h->player - 1;
    }
  return -1;
}

// Pattern 2 leads in from frame 170, fires from 180 to 224 and tails off until 244; any other
// pattern leads in from 100, fires from 120 to 149 and tails off until 169.
boss1_flame boss1_flame_setting(int pattern, int f) {
  const int lead0 = pattern == 2 ? 170 : 100, fire0 = pattern == 2 ? 180 : 120;
  const int fire1 = pattern == 2 ? 224 : 149, tail1 = pattern == 2 ? 244 : 169;
  // Pattern 2 has ten frames of lead-in, pattern 3 twenty; both a tail of twenty.
  if ((f >= lead0 && f < fire0) || (f > fire1 && f <= tail1)) return {0, 0, 1, 0, 0};
  // The sound belongs to the first firing frame alone, so it starts once.
  if (f >= fire0 && f <= fire1) return {0, 3, 1, 1, f == fire0 ? 269 : 0};
  return {2, 0, 0, 0, 0};
}

// Applies the settings for this frame. Sound and hits do not depend on the emitter, so the attack
// counts even if the flame was refused; losing the right arm stops all of it.
void boss1_flame_timing(actor *a, int pattern, int f) {
  boss1_work *w = boss1_get_work(a);
  if (a->step != 0 || (w->flags & boss1_right_arm)) return;
  w->flags |= boss1_arms_track;
  if (pattern == 2) {
    w->rcv_yaw = 30.0f * std::sin(w->runner_counter * 12.0f * kRad);
  } else {
    w->flags |= boss1_locked_on;
    w->rcv_yaw = 0;
  }
  const boss1_flame fl = boss1_flame_setting(pattern, f);
  if (fl.sound) snd_play_se(fl.sound);
  if (w->flame) flame_set(fl.mode, fl.aux_b, fl.aux_a, fl.firing);
  boss1_flame_hits(pattern, f);
}

// Speeds the motion up with the area frame: 1.5 times at frame 180, and the limit of 2 from frame
// 260.
void boss1_speed_up(actor *a, int f) {
  boss1_work *w = boss1_get_work(a);
  if (f <= 100 || !a->model || !w->player.task) return;
  float speed = 1.0f + (f - 100) * 0.00625f;
  if (speed > 2.0f) speed = 2.0f;
  motion_set_speed(a->model, w->player.task, speed);
}

// Stored one higher, so that 0 can mean no request.
void boss1_request_missile(actor *a, int index) { set_request(boss1_get_work(a), index + 1); }

void boss1_launch_missile(actor *a) {
  boss1_work *w = boss1_get_work(a);
  const int n = boss1_missile_request(w);
  if (n < 1 || n > 8) return;
  matrix44 m;
  if (!stage_boss_matrix(a->model, kMissileSockets[n - 1], &m)) return;  // the request stays
  // Sockets 1 to 4 serve players 0 to 3, and 5 to 8 the same four again.
  const int player = (n - 1) & 3;
  // For a player who is not playing nothing is launched, yet the request is still cleared below.
  if (player_is_playing(player)) {
    const float u1 = static_cast<float>(std::rand() % 32767) / 32767.0f;
    const float u2 = static_cast<float>(std::rand() % 32767) / 32767.0f;
    const float u3 = static_cast<float>(std::rand() % 32767) / 32767.0f;
    // The random parts give a first angle from -70 down to -90, any second angle, and a third from
    // 45 to 80.
    const pose p{{m.m[3][0], m.m[3][1], m.m[3][2]}, {-70.0f - 20.0f * u1, 360.0f * u2, 45.0f + 35.0f * u3}};
    missile_spawn_a(&p, 0, player);
    stage_trace("boss1 missile socket %s player %d", kMissileSockets[n - 1], player);
  }
  set_request(w, 0);
}

// Arms the left gun with fresh counters; guns does the rest. The level is clamped to the table's
// eight rows.
void boss1_attack_setup(actor *a) {
  boss1_work *w = boss1_get_work(a);
  int level = diff_boss_level_index();
  level = level < 0 ? 0 : (level > 7 ? 7 : level);
  w->attack_state = 1;
  w->shots = 0;
  w->shots_per_attack = kLevels[level].shots;
  w->interval = kLevels[level].interval;
  w->aim_counter = 0;
}

// One update of the living boss. Damage is refreshed first because the branch choice, script and
// guns all test its flags; the script runs before the launch and gun steps so that they can serve
// its requests at once.
void boss1_main(actor *a) {
  boss1_work *w = boss1_get_work(a);
  if (a->display) a->display->flags |= dobj_active;
  const int frames = stage1_boss_frames();
  if (frames >= 1800) {
    // After 1800 frames the factor grows: 1.2 at 2400, and it stops at 1.6 from 3600 on.
    float scale = 1.0f + (frames - 1800) / 3000.0f;
    if (scale > 1.6f) scale = 1.6f;
    parts_scale_body_joints(a, 1, scale);
  }
  boss1_update_damage(a);
  stage1_choose_branch(w->flags);
  if (w->gauge) parts_gauge_enable(w->gauge);
  campath_set_hook(0, stage1_lookat_hook);
  stage1_lookat_blend_step();
  // A head hit on the rider ends the fight here, so the script and weapons are skipped for this
  // update.
  if (w->rider && actor_crew_head_hit(a, w->rider)) {
    boss1_crew_kill(a);
    return;
  }
  if (w->rider) actor_crew_update(w->rider);
  footsteps(a, w);
  const int pattern = boss1_pattern(w);
  const int f = actor_stage_progress().area_frame;
  switch (pattern) {
  case 0:
    w->flags |= boss1_turn_frozen;
    // Pattern 0 has no script: the standing motion is started once, and the step keeps it from
    // being started again.
    if (a->step == 0) {
      if (a->model && w->channel) motion_play_on(a->model, w->channel, "quad_stndp", nullptr);
      actor_set_step(a, 1);
    }
    break;
  case 2:
  case 3:
    boss1_run_script(a);
    boss1_flame_timing(a, pattern, f);
    break;
  case 5:
    boss1_run_script(a);
    boss1_speed_up(a, f);
    break;
  default:
    boss1_run_script(a);
    break;
  }
  // The object's position, not the display object's: that one follows the root joint, and the
  // root's offset would be added again every frame.
  if (a->model) {
    pose o{};
    obj_get_pos_rot(a->model, &o);
    a->base.pos = o.pos;
  }
  boss1_launch_missile(a);
  guns(a, w);
  aim_joints(a, w);
  flame_update(a, w);
}

// Hits are ignored while the marker distance is below 20. Of the part results only 2 brings the
// boss down, and only then is 1 returned.
int32_t boss1_hit(actor *a) {
  if (actor_stage_progress().marker_distance < 20) return 0;
  boss1_work *w = boss1_get_work(a);
  if (stage_boss_part_hit(a, stage1_get_state()->c.boss_parts, w->gauge, w->wobble, kSpark) != 2) return 0;
  boss1_fall(a);
  return 1;
}

// Shared by both ways to lose. It stops the missiles and records the defeat point, but leaves the
// hit points to its callers.
void boss1_fall(actor *a) {
  missile_stop_all();
  actor_area_block();
  actor_set_boss_phase(1);
  stage1_defeat_point_set(&a->base);
  stage_trace("boss1 fall at %.1f %.1f %.1f", a->base.pos.x, a->base.pos.y, a->base.pos.z);
}

// The shared table must be emptied as well as the actor, since boss1_init takes the hit points
// from there. The shooter comes from the display object's hit record, or is player 0 without one.
void boss1_crew_kill(actor *a) {
  boss1_fall(a);
  parts_zero_body_hp(stage1_get_state()->c.boss_parts);
  a->hit_points = 0;
  const int player = a->display ? a->display->hit.record.shooter : 0;
  actor_mark_shot_kill(player, a);
  stage1_set_crew_kill();
  stage_trace("boss1 crew kill by player %d", player);
}

void boss1_dead(actor *a) {
  boss1_work *w = boss1_get_work(a);
  // The old value is used, so the first call sees frame 0 and runs the opening steps exactly once.
  const int f = w->dead_frames++;
  campath_set_hook(0, stage1_defeat_orbit_hook);
  post_set_afterimage(170);
  const vec3 p = boss_pos(a);
  if (f == 0) {
    if (w->flame) flame_idle();
    hud_announce_boss_kill(kill_player(a->kill_record));
    actor_sound_near_far(67, 68, &p, 30);
    hud_show_boss_comment(stage1_crew_kill() ? 1 : 0);
    if (a->model) actor_joint_effects_start(a->model, kEffectsA);
    if (a->model && w->channel) motion_play_on(a->model, w->channel, "quad_crsh", nullptr);
    stage1_shake(&p);
  }
  // Frames 50 and 90 have an impact entry as well as a shake, so the two coincide.
  for (const impact_row &r : kImpacts)
    if (r.frame == f) fx_spawn_impact(p.x + r.dx, p.y + r.dy, p.z + r.dz, r.kind);
  if (f == 50 || f == 90) stage1_shake(&p);
  if (f == 50 && a->model) actor_joint_effects_start(a->model, kEffectsB);
  if (f == 90 && a->model) actor_joint_effects_start(a->model, kEffectsA);
  // The model is switched before the debris is thrown, ten frames after the second set of joint
  // effects.
  if (f == 60 && a->model) {
    obj_switch_to_b_type(a->model);
    actor_debris_throw(a, kDebris);
  }
  // Reports the boss as done once. Later calls only renew the camera hook and the afterimage.
  if (f == 120) {
    if (a->model) actor_joint_effects_start(a->model, kEffectsB);
    stage1_set_boss_done();
  }
}

void boss1_delete(actor *a) {
  boss1_work *w = boss1_get_work(a);
  // Only an emitter this boss obtained is stopped; a refused start left the pointer null, and the
  // flame then belongs to something else.
  if (w->flame) fx_flame_stop();
  w->flame = nullptr;
  stage_boss_release(&w->gauge, &w->markers, &w->rider);
}

// The object kind table's row 2 names these.
void boss1_vehicle_init(actor *a) { boss1_init(a); }
void boss1_vehicle_main(actor *a) { boss1_main(a); }
void boss1_vehicle_dead(actor *a) { boss1_dead(a); }
void boss1_vehicle_delete(actor *a) { boss1_delete(a); }
