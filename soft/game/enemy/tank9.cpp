// The escorted tanks of stage 9 (object kind row 17): a life gauge, smoke while damaged, the
// result panels and the smoking wreck.
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/stage9.h"
#include "game/hud.h"
#include "gfx/dlist.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_debris.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

namespace {

// Runs an actor that starts with 4 hit points and ends either shown as got through or as a wreck.
// Init disables the gauge and installs the hit handler; the main routine enables the gauge, emits
// smoke at low hit points and reads the stage 9 state for the result and the departure. The dead
// routine counts the loss once, then puffs and wobbles. They share this work record, which init
// must clear first.
struct tank_work {
  display_object *gauge;
  uint8_t wobble[3];
  int32_t reported;  // the result was shown: no more hits
  // Latched by tank9_main, so the got-through result appears once although the stage state is
  // tested on every call.
  int32_t result_shown;
  float pitch, roll;  // of the pose at destruction
};

constexpr int kFirstPanelId = 101, kPanels = 7;

// Only ids 101..107 have a result panel; the others take no hits and report nothing.
int panel_of(const actor *a) {
  const int i = a->placement.id - kFirstPanelId;
  return i >= 0 && i < kPanels ? i : -1;
}

// tank9_main draws one of the two tables for each smoking frame, so a joint's number can change
// between frames: N_lthigh has 1 here and 0 in kSmokeB.
constexpr name_value kSmokeA[] = {
    {"N_hip", 3},    {"N_rthigh", 1},  {"N_rcalfA", 1},   {"N_rcalfB", 1}, {"N_rfoot", 2},
    {"N_lthigh", 1}, {"N_lcalfA", 1},  {"N_lcalfB", 1},   {"N_lfoot", 2},  {"N_trunkA", 3},
    {"N_trunkB", 3}, {"N_lforearm", 1}, {"N_lhand", 1},   {"N_rforearm", 1}, {"N_rhand", 1},
    {nullptr, 0},
};
constexpr name_value kSmokeB[] = {
    {"N_hip", 3},    {"N_rthigh", 2},  {"N_rcalfA", 0},   {"N_rcalfB", 2}, {"N_rfoot", 1},
    {"N_lthigh", 0}, {"N_lcalfA", 2},  {"N_lcalfB", 2},   {"N_lfoot", 1},  {"N_trunkA", 2},
    {"N_trunkB", 2}, {"N_lforearm", 3}, {"N_lhand", 3},   {"N_rforearm", 2}, {"N_rhand", 3},
    {nullptr, 0},
};
constexpr name_value kThrown[] = {
    {"N_rcv", 0}, {"N_rarm", 0}, {"N_rforearm", 0}, {"N_rhand", 0},
    {"N_lcv", 0}, {"N_larm", 0}, {"N_lforearm", 0}, {"N_lhand", 0}, {nullptr, 0},
};
constexpr const char *kBodyJoints[3] = {"N_trunkA", "N_rthigh", "N_lthigh"};

// The thighs take the two wobble angles swapped against the trunk, and the left one negated, so
// the legs turn opposite ways.
void body_wobble(actor *a, tank_work *w) {
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  if (!a->model) return;
  obj_set_joint_override_rot(a->model, "N_trunkA", wa, 0, wb);
  obj_set_joint_override_rot(a->model, "N_rthigh", wb, 0, wa);
  obj_set_joint_override_rot(a->model, "N_lthigh", -wb, 0, -wa);
}

int32_t tank9_hit(actor *a) {
  tank_work *w = actor_work<tank_work>(a);
  if (w->reported || panel_of(a) < 0) return 0;
  if (!a->display || !a->display->hit.hit_prev || a->display->hit.record.shot_type == 2) return 0;
  model_joint *joint = nullptr;
  int index = 0, damage = 0;
  vec3 point{};
  if (!parts_hit_info(a, parts_set_get(12), &joint, &index, &damage, &point)) return 0;
  if (joint) joint_start_shake(joint);
  parts_gauge_hit(w->gauge);
  actor_wobble_start(w->wobble, 0);
  a->hit_points = static_cast<int16_t>(a->hit_points - damage);
  if (stage_trace_on()) stage_trace("tank %d hit hp %d", a->placement.id, a->hit_points);
  // Nonzero means the hit points are used up; with a damage of 1 per hit, the fourth hit returns
  // 1.
  return a->hit_points <= 0;
}

}  // namespace

void tank9_init(actor *a) {
  tank_work *w = actor_work<tank_work>(a);
  *w = tank_work{};
  a->score = 0;
  a->hit_points = 4;
  w->gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, 4, "PTANK");
  parts_gauge_disable(w->gauge);
  if (a->model)
    for (const char *j : kBodyJoints) obj_set_joint_override_mode(a->model, j, override_replace, 0);
  a->hit_handler = tank9_hit;
  actor_set_state(a, st_wait);
}

void tank9_main(actor *a) {
  tank_work *w = actor_work<tank_work>(a);
  if (a->display) a->display->flags |= dobj_active;
  parts_gauge_enable(w->gauge);
  // At 1 hit point it smokes every frame, at 2 in about one frame of five, above that not at all.
  const bool smoke = a->hit_points == 1 || (a->hit_points == 2 && rnd_below(10) < 2);
  if (smoke && a->model) actor_joint_effects_once(a->model, (rnd_below(10) & 1) ? kSmokeA : kSmokeB);
  const stage9_state *s = stage9_state_get();
  if (!w->result_shown && s->tank_results_now) {
    if (panel_of(a) >= 0) hud_show_tank_result(panel_of(a), 1);
    w->reported = 1;
    w->result_shown = 1;
    if (stage_trace_on()) stage_trace("tank %d got through", a->placement.id);
  }
  if (s->tanks_leave) actor_set_state(a, st_delete);
}

void tank9_dead(actor *a) {
  tank_work *w = actor_work<tank_work>(a);
  if (a->model && a->display) obj_add_hit_spheres(a->model, a->display, 0);
  // The wreck goes only when both hold: the stage has left its spawn area and the tanks leave.
  if (actor_stage_progress().cur_area != a->spawn_area && stage9_state_get()->tanks_leave) {
    actor_set_state(a, st_delete);
    return;
  }
  const int f = a->state_frames;
  const vec3 p = a->base.pos;
  // Step 0 holds what must happen once, such as the loss count and the result panel; moving to
  // step 1 keeps it from repeating.
  if (a->step == 0) {
    stage9_count_destroyed();
    w->pitch = a->base.rot.x;
    w->roll = a->base.rot.z;
    fx_spawn_impact(p.x, p.y + 3.0f, p.z, 4);
    fx_spawn_impact(p.x, p.y, p.z, 5);
    if (a->model) obj_switch_to_b_type(a->model);
    actor_debris_throw(a, kThrown);
    actor_wobble_start(w->wobble, 0);
    if (panel_of(a) >= 0) hud_show_tank_result(panel_of(a), 0);
    if (stage_trace_on()) stage_trace("tank %d destroyed (%d lost)", a->placement.id, stage9_tanks_destroyed());
    actor_set_step(a, 1);
  } else if (f < 300 && (f & 2)) {
    // f & 2 passes two frames of every four and f >> 2 picks the offset: f = 6 and 7 use entry 1,
    // f = 10 and 11 entry 2. The puffs end at f = 300.
    static constexpr float kPuff[4][3] = {{0.8f, 0, 0}, {0, 2.0f, 0.8f}, {0, 0, -0.8f}, {-0.8f, 2.0f, 0}};
    const float *o = kPuff[(f >> 2) & 3];
    fx_spawn_puff(p.x + o[0], p.y + o[1], p.z + o[2], 0, 0, 0, 1.0f, 12);
  }
  body_wobble(a, w);
  ++a->state_frames;
}

void tank9_delete(actor *a) {
  tank_work *w = actor_work<tank_work>(a);
  if (w->gauge) dlist_free_object(w->gauge);
  // Null afterwards, so a second call frees nothing.
  w->gauge = nullptr;
}
