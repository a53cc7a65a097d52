// One stage frame of the players: the stage clock and limits, the gun frame (sight, weapon
// choice, reload, fire), the aim ray and auto-aim, the hits the players take and the sight window.
#include "core/settings.h"
#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/play_links.h"
#include "game/player.h"
#include "game/player_control.h"
#include "game/player_stats.h"
#include "game/weapon.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "io/gunsensor.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Runs one stage frame for the players: camera path first, then guns and hits, then the HUD, the
// end checks and the clocks. The sight positions and switches must already be in the slots,
// because each gun frame replaces the sight with an entry of the aim history. A shot passes
// through the ready check, the auto-aim pull and the aim ray before it reaches the weapon's fire
// function. Hits are taken from copies made one update earlier. The sight windows at the end
// follow the raw gun position and draw a zoomed or captured view around it.
constexpr float kDeg = 57.29578f;
constexpr float kSightDepth = 6.0f;  // the sights' overlay layer
const char *const kAimJoints[3] = {"N_head", "N_hip", "N_trunkB"};

bool blocked_by_lessons() { return hud_cover_lesson_up() || hud_reload_lesson_up(); }
// The record of the weapon in hand (a weapon number outside the table reads weapon 0's).
weapon_record &held(player_slot *s) { return s->weapons[s->weapon < kWeaponRows ? s->weapon : 0]; }

void draw_sight(const char *pack, const char *name, int x, int y, uint32_t colour) {
  prim2d_queue_model(static_cast<float>(player_sight_screen_x(x)), static_cast<float>(y), kSightDepth,
                     mdl_find_model(pack, name), colour, 0);
}

void end_by_timeout() {
  run_state *r = game_get_run_state();
  r->timeout_end = 1;
  game_finish_run();
  hud_hide();
  snd_play_bgm_ex(-2, 0, 0);
  actor_camera_path_start(22);
  campath_select_branch(0, 0);
}
}  // namespace

// Squeezes x by the size of the gap offset, then shifts it by the signed offset. With an offset of
// 20, x 320 becomes 310 + 20 = 330 and x 640 stays at 640.
int player_sight_screen_x(int x) {
  const int o = gfx_get_screen_x_offset(0);
  const int a = o < 0 ? -o : o;
  return static_cast<int>(static_cast<int64_t>(x) * (640 - a) / 640) + o;
}

// ---- the stage frame ----------------------------------------------------------------------------
int player_run_stage_frame() {
  run_state *r = game_get_run_state();
  // Equality is enough because stage_frames rises by one per completed frame, blocked frames
  // included.
  if (r->stage_frames == stage_get_record(game_get_stage_id())->hud_delay) r->hud_hidden = 0;
  // Goes before player_frame_all, which reads the camera pose for the aim history and the hit
  // areas.
  const int u = campath_update_camera();
  // A hidden HUD stops the whole player frame: no history push, no reload, no shot and no hit
  // handling.
  if (!hud_is_hidden()) player_frame_all();
  if (u == 1 && r->stage_running)
    for (run_view &v : r->views) v.prev_path_pose = v.path_pose;
  hud_frame();
  for (int i = 0; i < kPlayers; ++i)
    if (player_is_playing(i)) r->last_player = static_cast<uint8_t>(i);
  // Tested before path_ended, so with no active slot the result is 3 even when the path has ended.
  if (player_count_active() == 0) return 3;
  if (r->path_ended) {
    r->stage_end = 1;
    r->stage_cleared = 1;
    return 1;
  }
  // Blocked frames stop the time limit and both play clocks, but stage_frames below still
  // advances.
  const bool blocked = player_count_playing() == 0 || hud_is_hidden() || blocked_by_lessons();
  bool count_clock = false;
  if (stage_event_mode_on()) {
    if (!blocked) {
      // In event mode the time runs upwards, so this branch has no limit that ends the stage.
      ++r->time_left;
      count_clock = true;
    }
  } else if (game_get_stage_id() == 7 && boss_last_stage_mode() == 2) {
    if (!blocked) {
      if (r->final_countdown <= 0) {
        r->stage_cleared = 1;
        end_by_timeout();
        stage7_boss_clear();
        return 0;
      }
      // The countdown only falls while player 0's path marker is 20. The effect starts on the one
      // frame that brings it to 45, and the frame after it reaches 0 takes the ending above. This
      // branch leaves count_clock false, so stage_clock and play_frames stand still.
      if (campath_player(0)->marker_path == 20 && --r->final_countdown == 45) fx_final_countdown_start(0);
    }
  } else if (!blocked) {
    // The frame that takes time_left from 1 to 0 is still played; the limit acts on the next
    // unblocked frame.
    if (r->time_left > 0) {
      --r->time_left;
      count_clock = true;
    } else if (game_get_stage_id() == 7 && boss_last_stage_mode() == 1) {
      end_by_timeout();
      count_clock = true;
    } else {
      // stage_cleared is left untouched here, unlike the path_ended exit, so the caller can tell a
      // timeout from a cleared stage.
      r->stage_end = 1;
      return 1;
    }
  }
  if (count_clock) {
    ++r->stage_clock;
    ++r->play_frames;
  }
  // Runs after the guns, so the radius and pull set here are used from the next frame's shots on.
  player_tune_auto_aim();
  ++r->stage_frames;
  return 0;
}

void player_frame_all() {
  for (int i = 0; i < kPlayers; ++i) {
    player_slot *s = player_get_slot(i);
    if (!player_is_playing(i)) continue;
    // The push has to come first: player_gun_frame reads entry 0 as this frame's aim.
    player_push_aim_history(i);
    player_gun_frame(i);
    ++s->frames_played;
    if (s->gun_offscreen && s->shield > 0) stats_count_cover_frame(i);
  }
  // A separate loop, so all guns have fired before any hit is handled. It also covers slots that
  // are not playing, whose hit objects still follow the camera.
  for (int i = 0; i < kPlayers; ++i) player_update_hits(i);
}

void player_push_aim_history(int i) {
  player_slot *s = player_get_slot(i);
  if (!s) return;
  // Shifts entries 0 to 3 into 1 to 4, so entry 4 is the aim of four pushes ago. The ranges
  // overlap, hence memmove.
  std::memmove(&s->aim_history[1], &s->aim_history[0], 4 * sizeof(aim_record));
  // Expects sight_x and sight_y fresh from the gun read. player_gun_frame overwrites them later,
  // and without a new read an already delayed aim would be stored again.
  s->aim_history[0].x = s->sight_x;
  s->aim_history[0].y = s->sight_y;
  gfx_get_camera_pose(&s->aim_history[0].camera, camera_id{0});
}

// ---- the gun frame ------------------------------------------------------------------------------
int player_weapon_ready(int i) {
  player_slot *s = player_get_slot(i);
  if (!s) return 0;
  weapon_record &w = held(s);
  // Each call counts one, so this is more than a query. With a fire_interval of 6, the sixth call
  // after a shot is the first to report ready. The count stops at 255.
  if (w.since_shot != 255) ++w.since_shot;
  return w.since_shot >= weapon_get(s->weapon)->fire_interval;
}

int player_should_fire(int i) {
  player_slot *s = player_get_slot(i);
  if (!s) return 0;
  // Called before any other test so that the wait since the last shot keeps counting while the
  // trigger is up.
  const int ready = player_weapon_ready(i);
  bool trigger = false;
  switch (weapon_get(s->weapon)->fire_mode) {
  case kFireAuto:
    trigger = s->trigger_held;
    s->burst_count = s->burst_done = 0;
    break;
  case kFireBurst:
    trigger = s->trigger_held;
    if (!s->trigger_held) s->burst_count = s->burst_done = 0;
    // Holding the trigger gives three shots; the next call finds burst_count at 3 and sets
    // burst_done, which blocks firing until the trigger is released.
    if (s->burst_count >= 3) s->burst_done = 1;
    break;
  default:
    trigger = s->trigger_pressed;
    s->burst_count = s->burst_done = 0;
    break;
  }
  const weapon_record &w = held(s);
  if (!trigger || s->gun_offscreen || s->cycling || !ready || hud_is_hidden() || s->burst_done || blocked_by_lessons() ||
      w.rounds == 0 || !player_is_playing(i))
    return 0;
  // From here the shot is committed: the interval restarts and the burst advances, so a caller
  // that gets 1 has to fire.
  held(s).since_shot = 0;
  ++s->burst_count;
  return 1;
}

void player_gun_frame(int i) {
  player_slot *s = player_get_slot(i);
  if (!s || s->control_lock != 0) return;
  // Weapons above 4 and the scope view shoot at the aim of four frames earlier.
  const aim_record &aim = s->aim_history[s->weapon > 4 || player_in_scope_view(i) ? 4 : 0];
  s->sight_x = aim.x;
  s->sight_y = aim.y;
  // The camera comes from the same history entry as the sight, so a delayed shot goes where that
  // sight pointed when it was recorded.
  s->shot_pose = aim.camera;
  // Taken before the weapon choice below, so a newly chosen weapon shows its sight from the next
  // frame.
  const int w = s->weapon;
  if (w <= 4) {
    if (player_in_scope_view(i)) draw_sight("CMN", "ZL_SIGHT01", s->sight_x, s->sight_y, s->colour);
  } else if (w == 5 || w == 6) {
    draw_sight("CMN", "ZL_SIGHT04", s->sight_x, s->sight_y, s->colour);
  } else if (w == 11 || w == 12) {
    draw_sight("CMN", "ZL_SIGHT01", s->sight_x, s->sight_y, s->colour);
  } else if ((w >= 7 && w <= 10) || w == 13 || w == 14) {
    draw_sight("CMN", "ZL_SIGHT03", s->sight_x, s->sight_y, player_weapon_ready(i) ? s->colour : 0x80000000u);
  }
  gunsensor_set_smoothing(i, s->shoulder_held && s->gundata_held ? (w == 11 || w == 12 ? 2 : 1) : 0);

  // The list is rebuilt every frame from the owned flags, with 255 marking unused places. Weapon 0
  // is left out because it is the fallback, not a choice in the list.
  std::memset(s->owned_list, 255, sizeof s->owned_list);
  s->owned_count = 0;
  for (int k = 1; k < kWeaponRows; ++k) {
    if (!s->weapons[k].owned) continue;
    // On request, moves the index to the weapon in hand: with 3, 7 and 12 owned and 7 in hand it
    // becomes 1.
    if (s->find_index && k == s->weapon) s->owned_index = s->owned_count;
    s->owned_list[s->owned_count++] = static_cast<uint8_t>(k);
  }
  s->find_index = 0;
  if (s->owned_index >= s->owned_count) s->owned_index = 0;  // the list shrank

  // A press toggles between weapon 0 and the listed weapon. It drops any reload progress, since
  // the timer belongs to the weapon being put away.
  if (s->owned_count > 0 && s->option_pressed && s->prev_state == kSlotPlaying) {
    s->special_on ^= 1;
    s->reload_timer = 0;
    weapon_play_sound_row(i, 5);
    s->weapon = s->special_on ? s->owned_list[s->owned_index] : 0;
  }
  if (s->owned_count >= 2 && s->option_held) {
    // The old value is compared, so cycling starts on the eleventh held frame. It forces
    // special_on, so a listed weapon stays selected whichever way the first press toggled it.
    if (s->cycle_hold++ >= 10) {
      s->special_on = 1;
      s->cycling = 1;
    }
  } else {
    s->cycle_hold = 0;
    s->cycling = 0;
  }
  if (s->cycling) {
    // Selected before the trigger moves the index, so a step takes effect on the next frame. The
    // trigger cannot also fire, because player_should_fire refuses while cycling.
    s->weapon = s->owned_list[s->owned_index];
    if (s->trigger_pressed) {
      weapon_play_sound_row(i, 5);
      // Wraps at the table size or at the first 255: with three weapons the index runs 0, 1, 2, 0.
      // The size is tested first to keep the lookup within the rows.
      if (++s->owned_index >= kWeaponRows || s->owned_list[s->owned_index] == 255) s->owned_index = 0;
    }
  }

  // Without this, held would fall back to weapon 0's record while weapon_get was asked for a
  // different number.
  if (s->weapon >= kWeaponRows) s->weapon = 0;
  const weapon_def *def = weapon_get(s->weapon);
  weapon_record &rec = held(s);
  if (s->gun_offscreen && def->reload_kind != kReloadNone && !s->cycling) {
    if (def->reload_kind == kReloadWhole) {
      // The test keeps the sound from repeating on every off-screen frame once the magazine is
      // full.
      if (rec.rounds < def->magazine) {
        rec.rounds = def->magazine;
        weapon_play_sound_row(i, 4);
      }
    } else {
      if (rec.rounds == 0 && s->reload_timer == 0) weapon_play_sound_row(i, 2);
      // For this style reload_kind is also the number of frames per round. With 20, the first
      // round arrives on the 21st off-screen frame, because the timer starts at 0, and the
      // following ones every 20 frames, because the reset is followed by the increment below.
      if (rec.rounds < def->magazine && s->reload_timer == def->reload_kind) {
        ++rec.rounds;
        weapon_play_sound_row(i, s->weapon == 7 ? 2 : 3);
        if (rec.rounds >= def->magazine) weapon_play_sound_row(i, 4);
        s->reload_timer = 0;
      }
      ++s->reload_timer;
    }
  } else {
    // Bringing the gun back on screen, or cycling, loses the progress towards the next round but
    // keeps the rounds already loaded.
    s->reload_timer = 0;
  }

  // Asked after the weapon choice and reload, so it judges the weapon now in hand.
  if (!player_should_fire(i)) return;
  // The auto-aim values live in the shared run state, so each shooter must load its own before the
  // pull is worked out.
  player_set_auto_aim(s->aim_radius, s->aim_pull);
  int ax = s->sight_x, ay = s->sight_y;
  player_apply_auto_aim(s->sight_x, s->sight_y, &ax, &ay);
  // The pulled point is stored back so that the flash and the ray use the same position.
  s->sight_x = static_cast<int16_t>(ax);
  s->sight_y = static_cast<int16_t>(ay);
  vec3 dir{};
  player_aim_ray(&s->shot_pose, s->sight_x, s->sight_y, &dir);
  const float fx = static_cast<float>(player_sight_screen_x(s->sight_x)), fy = static_cast<float>(s->sight_y);
  const model_handle flash = mdl_find_model("GCMN", "ZL_CF01");
  prim2d_queue_model_scaled(fx, fy, kSightDepth, flash, 0xff000000u, 3.2f, 3.2f, 3.2f, 0);
  prim2d_queue_model_scaled(fx, fy, kSightDepth, flash, s->colour, 3.0f, 3.0f, 3.0f, 0);
  // Kept in a local because s->weapon is reset below when a spent weapon is dropped.
  const int fired = s->weapon;
  stage_trace("player %d fires weapon %d at %d %d", i, fired, s->sight_x, s->sight_y);
  if (def->fire) def->fire(i, fired, &dir);
  snd_play_se(weapon_shot_sound(fired, player_count_playing(), i));
  // player_should_fire has already refused an empty magazine, so at least one round was there
  // before the shot.
  --s->weapons[fired].rounds;
  if (weapon_counts_shots(fired)) stats_count_shot(i);
  // A weapon without reload is given up with its last round. Clearing owned removes it from the
  // next frame's list, and the player returns to weapon 0.
  if (def->reload_kind == kReloadNone && s->weapons[fired].rounds == 0) {
    s->weapons[fired].owned = 0;
    s->special_on = 0;
    s->weapon = 0;
    s->owned_index = 0;
  }
}

// ---- aim ----------------------------------------------------------------------------------------
void player_aim_angles(float x, float y, float *out_pitch, float *out_yaw) {
  camera_frustum f{};
  gfx_get_camera_frustum(&f, camera_id{0});
  const float n = f.near_z > 0 ? f.near_z : 1.0f;
  float v;
  const int o = gfx_get_screen_x_offset(0);
  if (o == 0) {
    const float l = std::fabs(f.left), r = std::fabs(f.right), h = (l + r) / 2;
    // Offset on the near plane, positive to the left. For equal left and right extents, x 0 gives
    // the full left extent, 320 gives 0 and 640 the right edge; larger x carries on along the same
    // plane.
    v = l - (h + (x - 320.0f) * h / 320.0f);
  } else {
    // With the screen gap each screen's frustum is widened or narrowed on its inner edge: the ray
    // runs through the pixel where the sight is drawn, on the screen it is drawn on.
    const int xd = player_sight_screen_x(static_cast<int>(x));
    // A drawn x of 700 lies on screen 1 at its pixel 60 and is measured with camera 8's frustum.
    const int screen = xd < 640 ? 0 : 1;
    camera_frustum fs{};
    gfx_get_camera_frustum(&fs, camera_id{8 * screen});
    // Negated to match the left-positive sign of the branch without a gap.
    v = -(fs.left + static_cast<float>(xd - 640 * screen) * (fs.right - fs.left) / 640.0f);
  }
  *out_yaw = std::atan2(v, n);
  // Screen y runs down and a positive pitch looks up.
  *out_pitch = std::atan2((240.0f - y) * f.top / 240.0f, std::sqrt(n * n + v * v));
}

void player_aim_ray(const pose *shot_pose, float x, float y, vec3 *out_direction) {
  float pitch = 0, yaw = 0;
  player_aim_angles(x, y, &pitch, &yaw);
  // Starts from straight ahead, -z, and turns it first by the sight's angles and then by the
  // camera's. The other order would apply the sight offset in world axes. Both matrices have a
  // zero position, so only the direction changes.
  vec3 d{0, 0, -1};
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, 0, 0, 0, yaw * kDeg, pitch * kDeg, 0);
  mtx_transform_vec(&m, &d);
  mtx_set_pos_ypr_deg(&m, 0, 0, 0, shot_pose->rot.y * kDeg, shot_pose->rot.x * kDeg, shot_pose->rot.z * kDeg);
  mtx_transform_vec(&m, &d);
  *out_direction = d;
}

void player_set_auto_aim(int radius, float pull) {
  run_state *r = game_get_run_state();
  r->aim_radius = radius;
  r->aim_radius_sq = radius * radius;
  r->aim_pull = pull;
}

int player_pull_toward(int x, int y, const aim_point *points, int count, int radius, float pull, int *out_x, int *out_y) {
  *out_x = x;
  *out_y = y;
  // Radius 0 switches the pull off; the outputs already hold the unchanged point.
  if (radius == 0) return 0;
  // The test is strict, so a point exactly 80 pixels away is not taken, even with a larger radius.
  int64_t best = 6400;  // 80 pixels, whatever the radius
  const aim_point *win = nullptr;
  for (int k = 0; k < count; ++k) {
    const int64_t dx = x - points[k].x, dy = y - points[k].y, d2 = dx * dx + dy * dy;
    if (d2 < best) {  // an equal distance keeps the earlier point
      best = d2;
      win = &points[k];
    }
  }
  // With x 100, a point at 120 on the same height, radius 24 and pull 0.5, 400 is within 576 and x
  // becomes 110.
  if (!win || best > static_cast<int64_t>(radius) * radius) return 0;
  *out_x = x + static_cast<int>(static_cast<float>(win->x - x) * pull);
  *out_y = y + static_cast<int>(static_cast<float>(win->y - y) * pull);
  return 1;
}

int player_apply_auto_aim(int x, int y, int *out_x, int *out_y) {
  const run_state *r = game_get_run_state();
  *out_x = x;
  *out_y = y;
  if (r->aim_radius == 0) return 0;
  // The visible aim joints of the enemies in MAIN, on screen 0.
  static aim_point points[actor_count * 3];
  int n = 0;
  for (int k = 0; k < actor_count; ++k) {
    actor *a = actor_get(k);
    // At most three joints are added per actor, which is what the array is sized for.
    if (!a->used || a->category != cat_er || a->state != st_main || a->placement.act_no == 62 || !a->model) continue;
    for (const char *joint : kAimJoints) {
      pose p{};
      if (!obj_get_joint_pos_rot(a->model, joint, &p)) continue;
      int sx = 0, sy = 0;
      if (gfx_world_to_screen(0, &p.pos, &sx, &sy) == 1) points[n++] = {sx, sy};
    }
  }
  return player_pull_toward(x, y, points, n, r->aim_radius, r->aim_pull, out_x, out_y);
}

void player_tune_auto_aim() {
  const run_state *r = game_get_run_state();
  // An option value of 100 gives t = 0 and c = 256; larger values raise both.
  const float t = static_cast<float>(cfg_get_game_options()[kOptDevelopValues + 8]) * 0.01f - 1.0f;
  const int c = 256 - static_cast<int>(t * -200.0f);
  const int stage = game_get_stage_id();
  for (int i = 0; i < kPlayers; ++i) {
    player_slot *s = player_get_slot(i);
    // Rifles outside the scope view get the stage-dependent help. Other weapons keep radius 16 and
    // pull 0.5, except on stage 13.
    const bool e = weapon_is_rifle(s->weapon) && !player_in_scope_view(i);
    const int help = player_get_aim_help_level(i);
    int radius = 16;
    float pull = 0.5f;
    bool clamp = false;
    if (stage == 13) {
      if (!e) {
        radius = help * 24 + 16;
        pull = 0.8f;
      } else if (r->stage_clock & 1) {
        radius = 16;
        pull = 0.5f;
      } else {
        radius = (help + 2) * 20;
        // The factor grows with phase_hold from 0.2 to its limit of 1 at about 240; at 120 it is
        // about 0.6.
        const float m = std::min(1.0f, static_cast<float>(r->phase_hold) * 0.0033333f + 0.2f);
        pull = (t * 0.3f + (help != 0 ? 0.15f : 0.0f) + 0.8f) * m;
        clamp = true;
      }
    } else if (stage == 5) {
      if (e) {
        radius = 24;
        pull = 0.6f;
      }
    } else if (stage == 2 || stage == 9) {
      if (e) {
        // Shrinks in a straight line over 5400 stage frames, but not below 16: with c = 256, frame
        // 2700 gives 128.
        radius = std::max(16, c - static_cast<int>(static_cast<int64_t>(c) * r->stage_frames / 5400));
        pull = t * 0.4f + 0.8f;
        clamp = true;
      }
    } else if (e) {
      const int stages = stage_order_count() > 0 ? stage_order_count() : 1;
      float f = 1.0f - static_cast<float>(game_get_route_pos()) / static_cast<float>(stages);
      // Help fades along the route and drops sharply near its end. With c = 256 and four stages,
      // position 1 gives radius 57, while position 3 has f = 0.25, which becomes 0.1 and gives 7.
      if (f < 0.33f) f = 0.1f;
      radius = static_cast<int>(static_cast<float>(c) * f * 0.3f);
      pull = t * 0.4f + 0.25f;
      clamp = true;
    }
    // A pull above 1 would overshoot the target, and one below 0 would push away from it.
    if (clamp) pull = std::clamp(pull, 0.0f, 1.0f);
    s->aim_radius = radius < 0 ? 0 : radius;
    s->aim_pull = pull;
  }
}

// ---- hits ---------------------------------------------------------------------------------------
void player_update_hits(int i) {
  player_slot *s = player_get_slot(i);
  if (!s || !s->hit_object) return;
  display_object *o = s->hit_object;
  // Each player's quarter of the span on the near plane, in front of the camera: enemy fire aims at
  // it and meets it on its way to the eye (a slab at the far plane drew the shots away from the
  // players, and none ever struck).
  camera_frustum span{};
  gfx_get_span_projection(&span);
  const float near_z = span.near_z > 0 ? span.near_z : 1.0f;
  const float w = (span.right - span.left) / kPlayers, half = w * 0.5f;
  // Centre of the player's strip in camera space: a span from -2 to 2 gives player 0 the centre
  // -1.5. The camera pose then moves it into the world.
  vec3 p{span.left + (static_cast<float>(i) + 0.5f) * w, 0, -near_z};
  pose cam{};
  gfx_get_camera_pose(&cam, camera_id{0});
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, cam.pos.x, cam.pos.y, cam.pos.z, cam.rot.y * kDeg, cam.rot.x * kDeg, cam.rot.z * kDeg);
  mtx_transform_vec(&m, &p);
  const vec3 size{half, span.top - span.bottom, 0.0001f};
  o->hit.hittable = 1;
  o->hit.bounding_radius = std::sqrt(size.x * size.x + size.y * size.y);
  o->position = p;
  if (player_is_playing(i)) {
    hit_event_add(o, &p, &cam.rot, 0, 0, 5, 0, 0, &size, 0);
    // Leaves before the copies and the countdown below, so invulnerability time stands still
    // during the reload lesson.
    if (hud_reload_lesson_up()) return;
  }
  // Reads the copy made by the previous update; the new flags are copied only further down.
  if (s->hit_flag_copy[0]) {
    s->last_hit_kind = s->hit_kind_copy[0];
    const int kind = s->last_hit_kind;
    const bool cover = s->gun_offscreen && s->shield != 0;
    const bool panel = (hud_injury_active(i) && hud_injury_kind(i) == 8) || hud_cover_lesson_up();
    // Kind 8 gets through invulnerability, but not through cover or an open panel. Cover needs
    // both an off-screen gun and some shield.
    if ((!s->invulnerable || kind == 8) && !cover && !panel) {
      s->damaged = 1;
      // In event mode the hit still sets damaged and refills the magazine, but costs no life.
      if (!stage_event_mode_on()) player_lose_lives(i, 1);
      player_refill_magazine(i, 0);
      if (kind == 1 || kind == 2 || kind == 4) fx_shake_screen(nullptr, 0, 0.5f);
    }
  } else {
    s->damaged = 0;
    s->last_hit_kind = 0;
  }
  // Enemy fire strikes after this update, in the actor and display-list passes, and the frame's
  // start rolls the flag over: the last frame's hit is the previous-frame flag by now.
  std::memset(s->hit_flag_copy, o->hit.hit_prev, sizeof s->hit_flag_copy);
  std::memset(s->hit_kind_copy, o->hit.record.shot_type, sizeof s->hit_kind_copy);
  // A value of 2 gives two updates with invulnerable set; the third clears it. The flag is renewed
  // after the damage test, so it protects from the next update on.
  if (s->invuln_frames > 0) {
    --s->invuln_frames;
    s->invulnerable = 1;
  } else {
    s->invulnerable = 0;
  }
}

// ---- scope, sniper and night sight --------------------------------------------------------------
namespace {
// Common condition of the scope, sniper and night views; pointing the gun off screen ends all
// three.
bool shown_and_playing(int i) {
  const player_slot *s = player_get_slot(i);
  return s && !s->gun_offscreen && s->control_lock == 0 && !hud_is_hidden() && game_stage_running() && player_is_playing(i);
}
}  // namespace
int player_in_scope_view(int i) {
  const player_slot *s = player_get_slot(i);
  return shown_and_playing(i) && s->shoulder_held && s->gundata_held;
}
int player_sniper_hud_on(int i) {
  const player_slot *s = player_get_slot(i);
  return shown_and_playing(i) && (s->weapon == 11 || s->weapon == 12);
}
int player_night_sight_on(int i) {
  return shown_and_playing(i) && stage_order_light_mode(game_get_route_pos()) == 1 && !game_get_run_state()->sight_block;
}

// ---- the sight window ---------------------------------------------------------------------------
namespace {
// Finds the player by the pointer that sight_window_init stored. The -1 for an unowned window goes
// to player_get_slot, whose result the callers test for null.
int window_owner(const screen_effect *v) {
  for (int i = 0; i < kPlayers; ++i)
    if (player_get_slot(i)->sight_window == v) return i;
  return -1;
}
}  // namespace

void sight_window_init(screen_effect *v, int i) {
  v->width = v->height = 256;
  v->color = 0xff808080u;
  v->alignment = 12;
  if (player_slot *s = player_get_slot(i)) s->sight_window = v;
}

void sight_window_create(int i) {
  player_slot *s = player_get_slot(i);
  if (!s) return;
  screen_effect *v = post_create_view(3, sight_window_update, sight_window_draw, nullptr);
  if (!v) return;
  sight_window_init(v, i);
}

int sight_window_update(screen_effect *v) {
  const int i = window_owner(v);
  const player_slot *s = player_get_slot(i);
  if (!s) return 0;
  static const int16_t kNightSizes[4] = {384, 320, 256, 256};
  const int playing = player_count_playing();
  const bool night = player_night_sight_on(i);
  // The night window gets smaller as more players share the picture: 384 for one, 256 for three or
  // four.
  v->width = v->height = night && playing >= 1 && playing <= 4 ? kNightSizes[playing - 1] : 256;
  const int o = gfx_get_screen_x_offset(0), a = o < 0 ? -o : o;
  // Same gap mapping as player_sight_screen_x, but from the raw gun position, so the window does
  // not lag behind with the delayed aim.
  const int x = static_cast<int>(static_cast<int64_t>(640 - a) * s->raw_x / 640) + o, y = s->raw_y;
  v->x = static_cast<int16_t>(x - v->width / 2);
  v->y = static_cast<int16_t>(y - v->height / 2);
  // Set first and withdrawn in the last branch. The sniper display takes precedence when night
  // sight applies too.
  v->shown = 1;
  if (player_sniper_hud_on(i)) {
    prim2d_queue_model(static_cast<float>(x - 18), static_cast<float>(y + 92), kSightDepth,
                       mdl_find_model("GCMN", "ZL_NEWRELOAD01"), 0xffffffffu, 0);
    text_print_at(2, 0x40000, 0xffffffffu, x - 8, y + 96, "x");
    text_print_at(2, 0x40000, 0xffffffffu, x - 4, y + 98, " %d", s->weapons[s->weapon].rounds);
  } else if (night) {
    prim2d_queue_model(static_cast<float>(x), static_cast<float>(y), kSightDepth, mdl_find_model("CMN", "ZL_SIGHT01"),
                       s->colour, 0);
    // The dark copy, one pixel right and two down, serves as a shadow for the coloured label.
    text_print_at(6, 0x60002, 0xff000000u, x + 1, y + 100, "%dP", i + 1);
    text_print_at(6, 0x60002, s->colour, x, y + 98, "%dP", i + 1);
  } else {
    v->shown = 0;
  }
  return 0;
}

void sight_window_draw(screen_effect *v) {
  const player_slot *s = player_get_slot(window_owner(v));
  if (!s || !v->shown) return;
  float z = 1.0f;
  if (s->weapon == 11 || s->weapon == 12)
    z = s->shoulder_held && s->gundata_held ? weapon_get(s->weapon)->scope_zoom : (s->weapon == 11 ? 1.3f : 1.5f);
  const camera_id c = gfx_get_active_camera();
  camera saved{}, zoomed{};
  gfx_get_camera(&saved, c);
  gfx_make_zoom_camera(&saved, &zoomed, v->x + v->width / 2.0f, v->y + v->height / 2.0f, 0, v->width, z);
  gfx_set_camera(&zoomed, c);
  // Without zoom the picture is just captured; otherwise the view is rendered through the zoomed
  // camera set above.
  if (z == 1.0f) post_capture_region(v);
  else post_render_view(v);
  // Puts the saved camera back so that later drawing on this camera id is not zoomed.
  gfx_set_camera(&saved, c);
}
