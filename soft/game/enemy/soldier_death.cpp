// Soldier deaths (falls and blasts), the run-off to the path's last point, kills by id, and the
// two ropes of an abseiling figure.
#include "enemy/soldier_local.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player_stats.h"
#include "gfx/dlist.h"
#include "gfx/m3d.h"
#include "gfx/model_files.h"
#include "gfx/object.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// A probe that finds nothing gives height 0, so falls and blasts still have a level to stop at.
float ground_under(actor *a) {
  ground_hit g{};
  return hit_ground_probe(a->base.pos.x, a->base.pos.y, a->base.pos.z, a->display, &g) ? g.height
                                                                                          : 0.0f;
}

// With either set, a coin toss decides between the plain and the mirrored program; otherwise the
// plain one always runs.
void start_death(actor *a, const char *name, bool either = false) {
  if (either) soldier_start_prog_either(a, prog_death(name), nullptr);
  else soldier_start_prog(a, prog_death(name), nullptr);
}

// While attached, base holds an offset from the leader. Copying the world position and rotation
// into it keeps the figure where it is seen once the link is cut. Without a leader nothing
// happens, so soldier_fall can call this each frame.
void leave_leader(actor *a) {
  if (!a->leader) return;
  actor_detach(a);
  obj_detach(a->model);
  a->base.pos = a->world_pos;
  a->base.rot = a->world_rot;
}

// Shared opening of both death starts, run before either picks its program.
void common_start(actor *a) {
  soldier_drop_weapons(a);
  if (a->placement.byte23) {
    const vec3 at{a->world_pos.x, a->world_pos.y + 2.0f, a->world_pos.z};
    hud_popup_special_kill(&at);
    snd_play_se(262);
    stats_count_special_kill(a->last_hitter);
  }
  a->dead_seen = 1;
  if (const ai_slot *s = soldier_slot(a); s && s->drop_item) item_drop(a, s->drop_item);
  soldier_sound(a, 171, 170);
  // The death steps use phase as their own state counter and need it to begin at 0; cover_peek,
  // for one, may have left it raised.
  soldier_slot(a)->phase = 0;
}

// Tests bits 16, 32, 64 and 128 of the direction flags, the same values soldier_fall_start
// compares its first pick with. Any of them sends soldier_fall down the long drop instead of the
// fall on the spot.
bool f_group_allowed(const actor *a) { return (a->placement.dir_flags & 0xF0u) != 0; }

// Grows with the square of the frame count: 15 frames give 0.6 and 30 give 2.4. soldier_blown
// subtracts it from a stored start height, while soldier_fall takes it off the current height
// every frame, so the drops add up there.
float fall_drop(float frames) { return 2.4f * (frames / 30.0f) * (frames / 30.0f); }

// The motion frame of the body-fall sound by posture and E pick; -1 never.
int body_fall_frame(int posture, int dir) {
  // These frames belong to the programs soldier_fall_start picks for the same pair. Posture 1 with
  // direction 4 and posture 2 with direction 4 both play hit_body_a, hence 12 in both rows;
  // hit_down_r gives 28 in both. Change the two tables together.
  switch (posture) {
  case 1: return dir == 2 ? 34 : (dir == 4 ? 12 : (dir == 8 ? 28 : 27));
  case 2: return dir == 2 ? 25 : (dir == 8 ? 28 : 12);
  case 3: return 13;
  default: return -1;
  }
}

// Ropes ------------------------------------------------------------------------------------------

struct rope_work {
  // Not owned; each update checks that it is still in use before reading it.
  actor *figure;
  // Fixed top end of the upper rope, set once by rope_upper_init.
  vec3 anchor;
  float sway;  // degrees (the lower rope)
};

bool figure_gone(const rope_work *w) { return !w || !w->figure || !w->figure->used; }

// Always fills out: without a model or the joint it takes the figure's world position and returns
// false. The ropes ignore the result and simply hang from that position.
bool hand(actor *f, vec3 *out) {
  pose p{};
  if (!f->model || !obj_get_joint_pos_rot(f->model, "N_rweapon", &p)) {
    *out = f->world_pos;
    return false;
  }
  *out = p.pos;
  return true;
}

// Length < 0: the direction's own length.
void aim_rope(display_object *d, const vec3 &from, const vec3 &dir, float length = -1.0f) {
  m3d_angles ang{};
  m3d_vec_to_angles(&dir, &ang);
  d->position = from;
  d->rotation = vec3{ang.pitch, ang.yaw, ang.roll};
  if (length < 0) length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  // Only the z scale carries the length; thickness stays at 0.5. A hand 3 below and 4 beside the
  // anchor gives a length of 5.
  d->scale = vec3{0.5f, 0.5f, length};
}

// Clearing the pointer lets both rope inits call this for the same figure without freeing the
// shadow twice.
void free_shadow(actor *f) {
  if (f->shadow) dlist_free_object(f->shadow);
  f->shadow = nullptr;
}

// Measures anchor to hand anew each frame, so the rope stretches as the figure descends.
int32_t rope_upper_update(display_object *d) {
  rope_work *w = dlist_work_as<rope_work, 0>(d->work);
  d->flags |= dobj_active;
  if (figure_gone(w)) return 1;
  vec3 h;
  hand(w->figure, &h);
  aim_rope(d, w->anchor, vec3{h.x - w->anchor.x, h.y - w->anchor.y, h.z - w->anchor.z});
  return 0;
}

// Hangs from the hand instead of the anchor, so the whole rope travels with the figure.
int32_t rope_lower_update(display_object *d) {
  rope_work *w = dlist_work_as<rope_work, 0>(d->work);
  if (figure_gone(w)) return 1;
  d->flags |= dobj_active;
  vec3 h;
  hand(w->figure, &h);
  // The lower end circles with radius 0.5: a sway of 90 degrees points the rope along (0.5, -10,
  // 0). The length is passed as 10, so the circling does not change it.
  const float s = w->sway * 3.1415927f / 180.0f;
  aim_rope(d, h, vec3{0.5f * std::sin(s), -10.0f, 0.5f * std::cos(s)}, 10.0f);
  w->sway += 16.0f;
  // Keeps the angle below 360; 352 + 16 wraps to 8.
  if (w->sway >= 360.0f) w->sway -= 360.0f;
  return 0;
}

// Returns an object that has its work block, or null. If the work cannot be had, the object is
// freed first, because the inits and updates rely on it. The anchor is not set here, so
// rope_upper_init must follow before the first update.
display_object *rope_object(dlist_update_fn update, actor *figure) {
  display_object *d = dlist_create_object(update, nullptr, fx_draw_model_object);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(0);
  rope_work *w = dlist_work_as<rope_work, 0>(d->work);
  if (!w) {
    dlist_free_object(d);
    return nullptr;
  }
  w->figure = figure;
  d->model = mdl_find_model("GCMN", "ZL_NAWA");
  d->bias = 1000.0f;
  return d;
}

}  // namespace

void rope_upper_init(display_object *d, actor *figure) {
  rope_work *w = dlist_work_as<rope_work, 0>(d->work);
  free_shadow(figure);
  // Starts from the figure's own position, which serves as the fallback if path point 0 yields
  // nothing.
  vec3 p0 = figure->base.pos;
  actor_path_point_pos(figure, 0, &p0.x, &p0.y, &p0.z);
  w->anchor = vec3{p0.x, p0.y + 4.0f, p0.z};
  vec3 h;
  hand(figure, &h);
  aim_rope(d, w->anchor, vec3{h.x - w->anchor.x, h.y - w->anchor.y, h.z - w->anchor.z});
}

// Starts hanging straight down; the first update brings in the sway.
void rope_lower_init(actor *figure, display_object *d) {
  free_shadow(figure);
  vec3 h;
  hand(figure, &h);
  aim_rope(d, h, vec3{0, -10.0f, 0});
}

// Each rope is made on its own, so failing to create one does not stop the other.
void rope_start(actor *figure) {
  if (display_object *u = rope_object(rope_upper_update, figure)) rope_upper_init(u, figure);
  if (display_object *l = rope_object(rope_lower_update, figure)) rope_lower_init(figure, l);
}

// Death table -------------------------------------------------------------------------------------

int soldier_fall_start(actor *a) {
  ai_slot *s = soldier_slot(a);
  common_start(a);
  // This pick goes first. Only when it gives none of the four values do posture and hit direction
  // decide.
  const int f = actor_pick_down_f(a);
  if (f == 32) start_death(a, "hit_fall_s");
  else if (f == 64 || f == 16) start_death(a, "hit_body_a");
  else if (f == 128) start_death(a, "hit_down_r");
  else if (!s->postures) {
    start_death(a, "hit_body_a");  // killed before any program
  } else {
    const int d = actor_pick_down_e(a);
    s->death_dir = d;
    // Must be read before start_death, which swaps in the death program's own posture list.
    // soldier_fall needs the posture at the moment of the hit to time the body-fall sound.
    s->death_posture = static_cast<int16_t>(soldier_posture(a));
    switch (s->death_posture) {
    case 1: start_death(a, d == 2 ? "hit_body_c" : (d == 4 ? "hit_body_a" : (d == 8 ? "hit_down_r" : "hit_body_b"))); break;
    case 2: start_death(a, d == 2 ? "hit_down" : (d == 8 ? "hit_down_r" : "hit_body_a")); break;
    case 3: start_death(a, "hit_sit", true); break;
    case 4: start_death(a, "hit_drop", true); break;
    // Any other posture, such as 5 for a figure already falling, gets the shared sentinel program.
    default: soldier_start_prog(a, &prog_none, nullptr); break;
    }
  }
  stage5_enemy_killed(a);
  return 1;
}

// Returns 1 while the death plays and -1 when it is over. The program is stepped once per call,
// ahead of either branch, and phase is put back to 0 at the end.
int soldier_fall(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int code = soldier_step_motion_prog(a);
  int result = 1;
  if (f_group_allowed(a)) {
    switch (s->phase) {
    case 0:
      if (code != 0) {
        soldier_sound(a, 173, 172);
        a->flags |= af_no_ground;
        s->fall_frames = 5;
        // This equals fall_drop(5), 2.4 * 25 / 900, so the count goes on with 6 and the next drop
        // is 0.096.
        a->base.pos.y -= 1.0f / 15.0f;
        s->fall_frames = 6;
        s->phase = 1;
      }
      break;
    case 1: {
      a->base.pos.y -= fall_drop(s->fall_frames);
      s->fall_frames += 1;
      // The long drop ends at a fixed height, not at probed ground.
      const float floor = game_get_stage_id() == 14 ? 0.0f : -10.0f;
      if (a->base.pos.y < floor) {
        start_death(a, "hit_fall_e");
        s->fall_frames = 0;
        a->base.pos.y = floor;
        s->phase = 2;
      }
      break;
    }
    default:
      s->fall_frames += 1;
      // Counted from 0 at landing, so the figure lies for 16 calls whatever code its program
      // returns.
      if (s->fall_frames > 15) {
        s->phase = 0;
        result = -1;
      }
      break;
    }
  } else if (s->postures) {
    if (soldier_motion().cur_frame(a->model) == body_fall_frame(s->death_posture, s->death_dir))
      soldier_body_fall_sound(a);
    const float ground = ground_under(a);
    if (s->phase == 0) {
      // Snaps to the ground just once, before the flag is set below.
      if (a->placement.ground_flag && !(a->flags & af_no_ground)) a->base.pos.y = ground;
      a->flags |= af_no_ground;
      s->fall_frames = 0;
      s->phase = 1;
    } else {
      a->base.pos.y -= fall_drop(s->fall_frames);
    }
    s->fall_frames += 1;
    if (a->base.pos.y < ground) a->base.pos.y = ground;
    if (code != 0) {
      s->phase = 0;
      result = -1;
    }
  }
  // On the frame of detaching, the world position replaces the height worked out above; later
  // frames fall in world coordinates.
  leave_leader(a);
  return result;
}

// Blast table -------------------------------------------------------------------------------------

int soldier_blown_start(actor *a) {
  common_start(a);
  float oct = static_cast<float>(kill_octant(a->kill_record)) * 45.0f, yaw = a->base.rot.y;
  const float e = actor_angle_diff(&oct, &yaw);
  // The blast direction, 45 degrees per octant, is compared with the figure's yaw. Octant 4
  // against yaw 0 differs by 180 and plays the backward program; octant 2 differs by 90 and plays
  // the sideways one. Exactly 45 counts as forward, exactly 135 as sideways.
  if (std::fabs(e) > 135.0f) start_death(a, "blown_away_b");
  else if (std::fabs(e) > 45.0f) {
    if (e > 0) start_death(a, "blown_away_s");
    else soldier_start_prog_mirrored(a, prog_death("blown_away_s"), nullptr);
  } else {
    start_death(a, rnd_below(2) ? "blown_away_f_roll" : "blown_away_f");
  }
  // Adds -5 to 4 degrees, so figures caught by the same blast do not all face alike.
  a->base.rot.y += static_cast<float>(rnd_below(10) - 5);
  const int row = a->placement.act_no;
  // On these rows the leader is credited to the same player and its step restarted. This must
  // precede leave_leader, which cuts the link.
  if (a->leader && (row == 13 || row == 14 || row == 58 || row == 63)) {
    actor_mark_shot_kill(kill_player(a->kill_record), a->leader);
    a->leader->step = 0;
  }
  leave_leader(a);
  stage5_enemy_killed(a);
  if (a->shadow) {
    dlist_free_object(a->shadow);
    a->shadow = nullptr;
  }
  return 1;
}

int soldier_blown(actor *a) {
  ai_slot *s = soldier_slot(a);
  // Latched because the program may end before or after the landing, and the last test needs both.
  if (soldier_step_motion_prog(a) != 0) s->runoff_done = 1;
  soldier_motion().set_cur_root_trans(a->model, 3);
  const float ground = ground_under(a);
  float drop = 0;
  switch (s->phase) {
  case 0:
    a->flags |= af_no_ground;
    s->fall_start_y = a->base.pos.y;
    s->phase = 1;
    s->fall_frames = 1;
    break;
  case 1:
    drop = fall_drop(s->fall_frames);
    // From 1.2 above the ground, frame 21 has dropped 1.176 and frame 22 1.29, so the landing
    // comes at 22.
    if (s->fall_start_y - drop <= ground) s->phase = 2;
    s->fall_frames += 1;
    break;
  default: break;
  }
  vec3 p = a->base.pos;
  soldier_motion().model_pos(a->model, &p);
  if (!a->model) p = a->base.pos;
  // Sideways travel comes from the model's motion, but height follows the computed drop until
  // landing. After that the model's own height counts, held at or above the ground.
  const float y = (s->phase == 2 ? p.y : s->fall_start_y) - drop;
  a->base.pos = vec3{p.x, y < ground ? ground : y, p.z};
  if (s->runoff_done && s->phase == 2) {
    s->phase = 0;
    return -1;
  }
  return 1;
}

// Run-off -----------------------------------------------------------------------------------------

int soldier_runoff_start(actor *a) {
  ai_slot *s = soldier_slot(a);
  soldier_start_prog(a, prog_run(rnd_below(3)), nullptr);
  // Has to come before the path length is read, so the target takes in the kept point. Clearing
  // the flag stops a second start from counting it again.
  if (a->point_kept) {
    ++a->placement.path_count;
    a->point_kept = 0;
  }
  s->target_point = static_cast<int16_t>(soldier_path_n(a) - 1);
  // soldier_turn_to_target does nothing unless this is set first.
  s->turning = 1;
  soldier_turn_to_target(a);
  return 5;
}

int soldier_runoff(actor *a) {
  ai_slot *s = soldier_slot(a);
  s->move_mode = 1;
  int left = 0;
  if (soldier_move_to_point(a, &left, 1)) {
    s->move_frames = 0;
    return -1;
  }
  // Drives the turn in soldier_move_to_point, which blends the yaw by this count.
  ++s->move_frames;
  return 5;
}

// Acts only on an actor in its main state, and returns 0 whether or not one was found.
int soldier_kill_by_id(int id) {
  actor *a = actor_find_by_id(id);
  if (!a || a->state != st_main) return 0;
  actor_set_state(a, st_dead);
  a->step = 0;
  // Replaces the two lowest bits and bits 5 to 7 and keeps the rest. A random 3, for example, is
  // stored as 96.
  a->kill_record = (a->kill_record & ~3u & ~(7u << 5)) | kill_blast |
                   (static_cast<uint32_t>(rnd_below(8)) << 5);
  return 0;
}
