// The stage-13 target figure: it runs its route loop from stop to stop, shoots, fires rockets,
// calls out to its comrades, strikes with the knife from its knife point or rushes sideways
// between its two rush points. Its hits are counted by the stage-13 script's hit handler.
#include "enemy/ally_local.h"
#include "enemy/hostage_local.h"

#include "core/sound.h"
#include "game/player.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

namespace {

// The figure's work record: the route loop's point count (the placement keeps its own count, so
// the knife point N and the rush points N + 1 and N + 2 stay readable).
struct figure_record {
  thrown_state thrown;
  int32_t route_n;
};
figure_record *figure_of(actor *a) { return actor_work<figure_record>(a); }

constexpr int kWeakSet = 10;  // the head

// ally_attack waits for this program's code_fire before it sets the train flag.
const soldier_prog kCallOut = one_motion_prog("Demo_ally_call_a", 2, {{code_fire, 0, 15}, {code_cycle, 16, 0}}, 0);
// ally_attack ignores the codes of both rush programs: shots go by phase and the rush ends on
// arrival.
const soldier_prog kRushShoot = one_motion_prog(
    "rush_side_shoot_l", 2, {{code_fire, 0, 7}, {code_fire, 8, 14}, {code_fire, 15, 21}, {code_cycle, 22, 27}}, 1);
const soldier_prog kRushDrop =
    one_motion_prog("rush_side_drop_r", 2, {{code_fire, 0, 5}, {code_fire, 6, 10}, {code_cycle, 11, 0}}, 1);

int cur_path() { return actor_stage_progress().cur_path; }

// A point that cannot be read leaves the figure where it is.
void place_at_point(actor *a, int i) {
  vec3 p = a->base.pos;
  if (actor_path_point_pos(a, i, &p.x, &p.y, &p.z)) a->base.pos = p;
}

// At point i, facing the camera as it stood when the figure was set up.
void stand_at_point_facing_camera(actor *a, int i) {
  place_at_point(a, i);
  a->base.rot.y = actor_heading_deg(a->next_marker.pos.x, a->next_marker.pos.z, a->base.pos.x, a->base.pos.z);
}

// The first playing player counted cyclically from a random start of 0..2 (the start when
// nobody plays).
int pick_rush_player() {
  const int from = rnd_below(3);
  // Four tries cover all players although the start is only 0..2: from 2 the order is 2, 3, 0, 1.
  for (int k = 0; k < 4; ++k)
    if (player_is_playing((from + k) % 4)) return (from + k) % 4;
  return from;
}

void ally_route_start(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int n = figure_of(a)->route_n;
  // ally_count rises with each shooting, rocket, knife or rush attack but not with the call-out,
  // so after the sixth attack the next route start forces the area on.
  if (s->ally_count > 5) {
    s->ally_count = 0;
    stage13_reset_hits_per_flight();
    actor_area_force_next();
  }
  a->hit_handler = stage13_target_hit;
  const int path = cur_path();
  ally_route_choose(path);
  // ally_frame counts main_frames up after the step, so only the first route start sees 0; it also
  // clears the flag once the count passes 120.
  if (path == 9 && s->main_frames == 0) {
    parts_weak_flag_on(a);
    snd_play_se(13);
  }
  soldier_start_prog(a, prog_named("run_crouch_m_f"), nullptr);
  soldier_turn_to_target(a);
  const int leg = ally_pick_leg(s->main_frames == 0, n);
  s->reverse = leg < 0 ? 1 : 0;
  // route_index is the stop to reach, target_point just the next point on the way; a negative leg
  // walks the loop in reverse.
  s->target_point = static_cast<int16_t>(ally_neighbour(a->path_index, s->reverse, n));
  s->route_index = static_cast<int16_t>(ally_next_stop(s->route_index, leg, n));
  stage_trace("figure route: slot %d path %d leg %d stop %d code %d", a->slot, path, leg, s->route_index,
              ally_route_code(s->route_index));
}

int ally_walk(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int n = figure_of(a)->route_n;
  s->move_mode = 7;
  int left = 0;
  const int arrived = soldier_move_to_point(a, &left, 7);
  int result = 1;
  if (arrived) {
    s->move_frames = 0;
    // Compared before target_point advances below; afterwards it would already name the point
    // beyond the stop and the walk would go on.
    if (s->target_point == s->route_index) result = 2;
  }
  if (s->target_point == s->route_index) soldier_face_camera_on_arrival(a, left);
  else soldier_face_next_on_arrival(a, left);
  if (left == 0) {
    a->path_index = s->target_point;
    s->target_point = static_cast<int16_t>(ally_neighbour(s->target_point, s->reverse, n));
  }
  ++s->move_frames;
  return result;
}

int ally_enter(actor *a) {
  ally_route_start(a);
  return 1;
}

int ally_walk_step(actor *a) { return a->placement.path_mode ? 1 : ally_walk(a); }

int ally_arrive(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int n = figure_of(a)->route_n;
  const int c = ally_route_code(s->route_index);
  int result = 2;
  if (c == 1) {
    s->ally_alt = rnd_below(3) == 0 ? 1 : 0;
    auto attack = [&] {
      if (s->ally_alt) {
        loadout_rocket(a);
        soldier_start_prog(a, prog_rocket(soldier_aim_class(a)), nullptr);
      } else {
        soldier_start_prog(a, prog_hold(2), nullptr);
      }
      ++s->ally_count;
    };
    // Paths 13 and 14 always attack. Elsewhere the call-out needs a clear train flag and an
    // earlier attack; rnd_below(1) then makes the first one certain, while later ones come one
    // time in three.
    const int path = cur_path();
    if (path == 13 || path == 14) {
      attack();
    } else if (stage13_train_flag() == 0 && rnd_below(s->ally_taunted ? 3 : 1) == 0 && s->ally_count > 0) {
      soldier_start_prog(a, &kCallOut, nullptr);
      s->ally_taunted = 1;
    } else {
      attack();
    }
    s->phase = 0;
    result = 3;
  } else if (c == 2 || c == 3) {
    // Step 2 repeats until phase reaches 64, and only then does the figure move to its attack
    // point.
    ++s->phase;
    a->draw_mode = 1;
    if (s->phase >= 64) {
      if (c == 2) {
        soldier_start_prog(a, prog_melee(0), nullptr);
        soldier_step_motion_prog(a);
        loadout_knife(a);
        // The attack points follow the loop: with 8 route points the knife point is 8 and the rush
        // runs from 9 to 10.
        stand_at_point_facing_camera(a, n);
        stage13_set_hit_now();
      } else {
        stand_at_point_facing_camera(a, n + 1);
        a->path_index = static_cast<int16_t>(n + 1);
        s->target_point = static_cast<int16_t>(n + 2);
        s->move_mode = 6;
        soldier_start_prog(a, soldier_moves_right(a) ? &kRushShoot : &kRushDrop, nullptr);
        s->ally_player = static_cast<uint8_t>(pick_rush_player());
      }
      ++s->ally_count;
      s->phase = 0;
      result = 3;
    }
  }
  // Cleared because the burst in ally_attack ends as soon as actions is nonzero.
  s->actions = 0;
  return result;
}

int ally_attack(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int code = soldier_step_motion_prog(a);
  switch (ally_route_code(s->route_index)) {
  case 1:
    // Tested before ally_alt, because ally_arrive draws ally_alt even when it then chooses the
    // call-out.
    if (s->ally_taunted == 1) {
      if (code != code_fire) return 3;
      stage13_set_train_flag();
      ++s->actions;
      s->ally_taunted = 2;
      return 0;
    }
    if (s->ally_alt) {
      if (code == code_rocket) target_fire_arc(a);
      // The rocket attack lasts two motion cycles, then the rifle comes back before the next
      // route.
      if (code == code_cycle && ++s->phase >= 2) {
        loadout_rifle(a);
        s->phase = 0;
        return 0;
      }
      return 3;
    }
    // phase is tested before it counts up, so the burst fires at 9, 11 and so on to 29: eleven
    // shots in 30 frames.
    if ((s->phase & 1) && s->phase >= 9 && s->phase <= 29) target_fire(a);
    if (++s->phase == 30) {
      s->phase = 0;
      ++s->actions;
    }
    if (s->actions) {
      s->phase = 0;
      return 0;
    }
    return 3;
  case 2:
    if (code == code_swing) soldier_sound(a, 277, 277);
    if (code == code_fire) soldier_melee_hit(a);
    if (code == code_cycle) {
      loadout_rifle(a);
      a->draw_mode = 0;
      // Returns the figure from the knife point to its stop, so the next route starts on the loop.
      place_at_point(a, s->route_index);
      s->phase = 0;
      return 0;
    }
    return 3;
  case 3: {
    // Fires every second frame, first when phase reaches 2.
    if ((++s->phase & 1) == 0) target_fire_spread(a);
    int left = 0;
    if (soldier_move_to_point(a, &left, s->move_mode)) {
      place_at_point(a, s->route_index);
      // ally_arrive set path_index to n + 1, which is off the loop; the next route looks up
      // neighbours from it, so it must name the stop again.
      a->path_index = s->route_index;
      s->phase = 0;
      return 0;
    }
    return 3;
  }
  default: return 3;
  }
}

// The result is stored as the next step: 0 chooses a route, 1 walks, 2 waits at the stop, 3
// attacks, then 0 again.
int ally_step(actor *a, int step) {
  switch (step) {
  case 0: return ally_enter(a);
  case 1: return ally_walk_step(a);
  case 2: return ally_arrive(a);
  case 3: return ally_attack(a);
  default: return 5;  // steps 4 and 5 are never entered
  }
}

}  // namespace

void ally_setup(actor *a) {
  soldier_setup(a);
  if (a->state == st_delete) return;
  loadout_rifle(a);
  a->hit_points = 3;
  const int n = ally_route_points(a->placement.path_count);
  if (n < 0) {  // no route loop beside the knife and rush points
    actor_set_state(a, st_delete);
    return;
  }
  figure_of(a)->route_n = n;
  parts_table_build(kWeakSet);
  soldier_slot(a)->markers = parts_markers_create(a, kWeakSet);
  parts_weak_flag_off(a);
}

void ally_frame(actor *a) {
  if (!soldier_frame_ready(a)) return;
  ai_slot *s = soldier_slot(a);
  if (s->main_frames > 120) parts_weak_flag_off(a);
  soldier_store_step(a, ally_step(a, a->step));
  ++s->main_frames;
}
