// The vehicle frame: slots, INIT, MAIN, DEAD and DELETE, the wreck, the shared hit handler and
// the vehicle's sounds.
#include "enemy/vehicle.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/object.h"
#include "platform/sound/sound.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/boss_parts.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// Carries a vehicle actor from setup to wreck, with its data in a pool of slots reached through
// category_slot. vehicle_init clears that index and lets the kind's setup claim a slot.
// vehicle_main then refreshes range, last position and gauge before it calls the kind's frame,
// which may pick a step through vehicle_run_program. vehicle_dead runs wreck_explode, then
// wreck_fall until that returns -1, and vehicle_delete frees gauge, markers and flame and returns
// the slot. An actor may have no slot, so the result of vehicle_slot_of has to be tested before
// use.
constexpr int kShipRow = 20, kBossRow = 19;

void set_state_keep_frames(actor *a, int state) { a->state = static_cast<int16_t>(state); }

// The wreck's flame: the one emitter, held while its generation stays.
bool flame_held(const vehicle_slot *v) {
  // The generation saved by wreck_explode tells whether the emitter is still this wreck's; once it
  // differs, the slot may only forget the pointer, not stop the flame.
  return v->flame && v->flame->generation == v->flame_generation && v->flame->header;
}
void flame_release(vehicle_slot *v) {
  if (flame_held(v)) fx_flame_stop();
  v->flame = nullptr;
}

}  // namespace

vehicle_slot *vehicle_slot_of(const actor *a) {
  vehicle_slot *v = a ? vehicle_slot_get(a->category_slot) : nullptr;
  return v && v->used ? v : nullptr;
}

// Takes the first free slot and resets it to its defaults, so counters and pointers of the last
// owner do not carry over.
int vehicle_slot_alloc() {
  for (int i = 0; i < vehicle_slot_count; ++i) {
    vehicle_slot *v = vehicle_slot_get(i);
    if (v->used) continue;
    *v = vehicle_slot{};
    v->used = 1;
    return i;
  }
  return -1;
}

int vehicle_slots_used() {
  int n = 0;
  for (int i = 0; i < vehicle_slot_count; ++i) n += vehicle_slot_get(i)->used != 0;
  return n;
}

int vehicle_idle(actor *) { return 3; }

int vehicle_runs_program(const actor *a) {
  return a->category == cat_eo || a->category == cat_po || a->category == cat_no;
}

void vehicle_trace_step(const actor *a, int from, int to) {
  if (from != to && stage_trace_on())
    stage_trace("vehicle %d row %d step %d -> %d", a->slot, a->placement.act_no, from, to);
}

void vehicle_run_program(actor *a, const vehicle_step_fn *program, int count) {
  const int step = a->step;
  const int next = step >= 0 && step < count ? program[step](a) : 3;
  vehicle_trace_step(a, step, next);
  // A step may change the state itself, as car_crash does; its return value is then dropped so
  // that it cannot overwrite the step of the new state.
  if (next != a->step && a->state == st_main) actor_set_step(a, next);
}

void vehicle_common_setup(actor *a) {
  set_state_keep_frames(a, st_wait);
  a->category_slot = vehicle_slot_alloc();
  a->base.rot = vec3{0, 0, 0};
  if (a->placement.keep_angles)
    actor_path_point_rot(a, 0, &a->base.rot.x, &a->base.rot.y, &a->base.rot.z);
}

// Handlers ----------------------------------------------------------------------------------------

void vehicle_init(actor *a) {
  a->category_slot = -1;
  if (const actor_kind *k = actor_kind_of(a); k && k->setup) k->setup(a);
  set_state_keep_frames(a, st_wait);
  if (game_get_stage_id() == 0)
    if (vehicle_slot *v = vehicle_slot_of(a)) v->flag_byte = 1;
  if (stage_trace_on())
    stage_trace("vehicle %d row %d init slot %d", a->slot, a->placement.act_no, a->category_slot);
}

void vehicle_main(actor *a) {
  actor_follow_leader(a, a->leader);
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  const float d = actor_camera_distance(a);
  v->near = static_cast<int16_t>(d < 3.0f ? 2 : (d < 15.0f ? 1 : 0));
  // Taken before the kind's frame moves the actor: car_frame subtracts it to get the distance
  // driven in this frame.
  v->pos_copy = a->base.pos;
  if (v->gauge) parts_gauge_enable(v->gauge);
  actor_get_camera_pose(0, &a->next_marker);
  if (a->display) a->display->flags |= dobj_active;
  if (const actor_kind *k = actor_kind_of(a); k && k->frame) k->frame(a);
}

void vehicle_dead(actor *a) {
  const int step = a->step;
  const int next = step == 0 ? wreck_explode(a) : (step == 1 ? wreck_fall(a) : -1);
  if (next == -1) {
    if (stage_trace_on()) stage_trace("vehicle %d wreck end", a->slot);
    a->step = 0;
    actor_set_state(a, st_delete);
    return;
  }
  if (next != step) actor_set_step(a, next);
}

void vehicle_delete(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  if (v->gauge) dlist_free_object(v->gauge);
  v->gauge = nullptr;
  if (v->markers) parts_markers_free(v->markers);
  v->markers = nullptr;
  flame_release(v);
  // Comes last, because vehicle_slot_of returns null from here on; a second call returns early and
  // frees nothing twice.
  v->used = 0;
  if (stage_trace_on()) stage_trace("vehicle %d delete slot %d", a->slot, a->category_slot);
}

// Wreck ---------------------------------------------------------------------------------------------

int wreck_explode(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  const enemy_placement &pl = a->placement;
  const vec3 p = a->world_pos;
  stage5_enemy_killed(a);
  fx_spawn_impact(p.x, p.y, p.z, 0);
  if (pl.act_no == kShipRow && v) {
    const int low = v->sound_order == 0 ? 4 : 0;
    if (pl.move == 1) {
      vehicle_sound(a, 160, 160, 161);
    } else if (pl.move == 2 || pl.move == 4 || pl.move == 5 || pl.move == 6) {
      if (v->route_done) {
        vehicle_sound(a, 217 - low, 217 - low, 217 - low);
      } else {
        fx_spawn_impact(p.x, p.y, p.z, 13);
        vehicle_sound(a, 218 - low, 218 - low, 219 - low);
      }
    }
  }
  vehicle_sound(a, 67, 67, 68);
  if ((pl.act_no != kShipRow && pl.move == 0) || game_get_stage_id() == 12) obj_switch_to_b_type(a->model);
  a->placement.ground_flag = 0;
  actor_blast_kill_area(a, kill_player(a->kill_record), p.x, p.y, p.z, 5.0f);
  if (v) {
    v->wreck_bounce = pl.act_no != 0 ? 0.04f : 0.08f;
    v->wreck_fall_frames = 0;
    v->wreck_vy = v->wreck_bounce;
    // From here program_count counts the frames of the wreck for wreck_fall, no longer those of
    // the program.
    v->program_count = 0;
    flame_release(v);
    if (display_object *f = fx_flame_start()) {
      v->flame = f;
      v->flame_generation = f->generation;
      fx_flame_set_mode(0);
      fx_flame_set_firing(1);
      fx_flame_set_dir(0, 1, 0);
    }
  }
  if (pl.act_no != kBossRow) vehicle_body_kick(a, 8.0f, 10.0f);
  if (stage_trace_on()) stage_trace("vehicle %d wreck explode", a->slot);
  return 1;
}

int wreck_fall(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return -1;
  const enemy_placement &pl = a->placement;
  const float t = v->wreck_fall_frames / 30.0f;
  // The pull grows with the square of the time since take-off. From 0.08 it has used up the whole
  // speed by the fifth call (2.4 / 900 times 1 + 4 + 9 + 16 is 0.08), and after that the wreck
  // drops.
  v->wreck_vy -= t * t * 2.4f;
  ground_hit g{};
  hit_ground_probe(a->base.pos.x, a->base.pos.y, a->base.pos.z, a->display, &g);
  // Lands when it reaches the ground moving down (a wreck resting on the ground takes off first).
  if (a->base.pos.y <= g.height && v->wreck_vy <= 0) {
    a->base.pos.y = g.height;
    // Row 0 keeps 0.56 of each bounce, 0.08 and then 0.0448; other rows get 0, which leaves
    // wreck_vy at 0 and the wreck on the ground.
    v->wreck_bounce *= pl.act_no != 0 ? 0.0f : 0.56f;
    v->wreck_vy = v->wreck_bounce;
    v->wreck_fall_frames = 0;
  } else {
    a->base.pos.y += v->wreck_vy;
    if (a->base.pos.y < g.height) a->base.pos.y = g.height;  // never drawn inside the ground
    v->wreck_fall_frames += 1;
  }
  if (flame_held(v)) {
    float x = 0, y = 1.2f, z = 1.5f;
    matrix34 m;
    mtx_set_pos_ypr_deg(&m, a->base.pos.x, a->base.pos.y, a->base.pos.z, a->base.rot.y, a->base.rot.x,
                        a->base.rot.z);
    mtx_transform_xyz(&m, &x, &y, &z);
    fx_flame_set_pos(x, y, z);
  }
  if (pl.act_no != kBossRow) vehicle_body_kick(a, 0, 0);
  ++v->program_count;
  if (stage_trace_on())
    stage_trace("vehicle %d wreck frame %d y %.3f", a->slot, v->program_count, a->base.pos.y);
  // Calls 1 to 240 continue and the 241st ends the wreck; row 20 ends on its first call.
  if (v->program_count <= 240 && pl.act_no != kShipRow) return 1;
  v->program_count = 0;
  flame_release(v);
  return -1;
}

// Hits and sounds -------------------------------------------------------------------------------

int32_t vehicle_hit(actor *a) {
  if (a->category != cat_eo) return 0;
  vehicle_slot *v = vehicle_slot_of(a);
  // Without a gauge the first hit gives the same result as hit points below 1.
  if (!v || !v->gauge) return 1;
  model_joint *joint = nullptr;
  int index = 0, damage = 0;
  vec3 point{};
  if (!parts_hit_info(a, parts_set_get(v->part_set), &joint, &index, &damage, &point)) return 0;
  parts_gauge_hit(v->gauge);
  const float x = static_cast<float>((rnd_below(5) - 2) * 8);
  vehicle_body_shake(a, x, x);
  a->hit_points = static_cast<int16_t>(a->hit_points - damage);
  return a->hit_points < 1;
}

int vehicle_sound_pan(int x) {
  if (x < 0) x = 0;
  if (x > 1280) x = 1279;
  // Maps the screen width to 1..127: x 0 gives 1, 640 gives 64, and 1280 gives 128, which the next
  // line cuts to 127.
  const int pan = static_cast<int>(1.0f + static_cast<float>(x) * 0.09921875f);
  return pan > 127 ? 127 : pan;
}

void vehicle_sound(actor *a, int sa, int sb, int sc) {
  vehicle_slot *v = vehicle_slot_of(a);
  int x = 0, y = 0;
  gfx_world_to_screen(0, &a->world_pos, &x, &y);
  const int pan = vehicle_sound_pan(x);
  const int near = v ? v->near : 0;
  auto play = [pan](int id) {
    snd_play_se(id);
    SetPanpot(id, pan);
  };
  // The closest range (near 2) plays sa and then sc as well, range 1 plays sb alone, and far away
  // or without a slot it is sc alone. With 67, 67, 68 that is 67 and 68, then 67, then 68.
  if (near == 2) play(sa);
  play(near == 1 ? sb : sc);
}
