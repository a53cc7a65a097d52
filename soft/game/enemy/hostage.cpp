// Hostages: their steps, help marker, thank-you, death and the penalty for shooting them.
#include "enemy/enemy.h"
#include "enemy/hostage_local.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/player.h"
#include "game/stage_links.h"
#include "gfx/dlist.h"
#include "gfx/model_table.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"

namespace {

// Runs a hostage from setup through kneeling, looking about and calling for help to its death,
// with a marker billboard over its head. hostage_setup puts the actor at step 2; hostage_frame
// then sends step 2 to hostage_reset and step 3 to hostage_wait, which moves through its phases by
// sub_step. Hostage and marker refer to each other: extra[1] holds the marker and the marker's
// owner holds the hostage. The marker sets the rescued flag when it turns to thanks, and
// hostage_penalty reads that flag when the hostage is shot.
help_marker *marker_of(display_object *d) { return d ? dlist_work_as<help_marker, 0>(d->work) : nullptr; }

// Prefers the head joint with a 0.6 lift; without a model or that joint it uses the actor's
// position plus 2.0. With no owner the marker stays where it was.
void follow_head(display_object *d, actor *owner) {
  pose head{};
  if (owner && owner->model && obj_get_joint_pos_rot(owner->model, "N_head", &head)) {
    d->position = {head.pos.x, head.pos.y + 0.6f, head.pos.z};
  } else if (owner) {
    d->position = {owner->world_pos.x, owner->world_pos.y + 2.0f, owner->world_pos.z};
  }
}

}  // namespace

// A display object with a zeroed kind-0 work block; null when either pool is out.
display_object *create_with_work(dlist_update_fn update, dlist_draw_fn draw) {
  display_object *d = dlist_create_object(update, nullptr, draw);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(0);
  if (!d->work) {
    // The display object goes back to its pool here, otherwise a failed work allocation would leak
    // it.
    dlist_free_object(d);
    return nullptr;
  }
  return d;
}

// Hostage ---------------------------------------------------------------------------------------

display_object *help_marker_init(actor *hostage) {
  display_object *d = create_with_work(help_marker_update, dlist_draw_billboard);
  if (!d) return nullptr;
  help_marker *m = marker_of(d);
  dlist_set_list(d, dlist_id_effects);
  d->model = mdl_find_model("S4", "ZF_HELP");
  follow_head(d, hostage);
  d->bias = 1.0f;
  // Starts small so that help_marker_update can pop it open by 0.2 a frame: 0.1, 0.3, 0.5, 0.7,
  // 0.9, then about 1.1, where growth stops.
  d->scale = {0.1f, 0.1f, 0.1f};
  hostage->extra[1] = d;
  m->owner = hostage;
  m->generation = d->generation;
  if (hostage->placement.move != 6) snd_play_se(226);
  return d;
}

int32_t help_marker_update(display_object *d) {
  help_marker *m = marker_of(d);
  if (!m) return 1;
  actor *owner = m->owner;
  // A hostage whose actor slot is no longer in use counts as gone, which below also counts as
  // having moved on.
  if (!owner || !owner->used) owner = nullptr;
  if (owner) follow_head(d, owner);
  if (d->scale.x < 1.0f) d->scale = {d->scale.x + 0.2f, d->scale.y + 0.2f, d->scale.z + 0.2f};
  int16_t path = -1, area = -1;
  campath_get_progress(0, &path, &area);
  if (!m->thanked) {
    // The hostage is left behind once camera 0's path or area differs from where it was placed.
    // Path 14 always counts as moved, while path 13 holds the thanks back.
    const bool moved = !owner || area != owner->spawn_marker_index || path != owner->spawn_path_id || path == 14;
    if (moved && path != 13) {
      d->model = mdl_find_model("S4", "ZF_THANKYOU");
      d->scale = {0.1f, 0.1f, 0.1f};
      snd_play_se(owner && owner->placement.move == 6 ? 239 : 227);
      m->thanked = 1;
      m->count = 0;
      // The rescue is recorded on path 5 alone; from then on hostage_penalty gives nothing for
      // this hostage.
      if (path == 5 && owner) hostage_record_of(owner)->rescued = 1;
    }
  } else if (m->count == 30) {
    // The thanks pops open again every 30 updates. On path 14 the first such restart ends the
    // marker instead, in this same update.
    d->scale = {0.1f, 0.1f, 0.1f};
    m->count = 0;
    if (path == 14) m->finish = 1;
  }
  if (m->finish) {
    // Clears the hostage's link only if it still names this marker, so a newer marker's link would
    // survive.
    if (owner && owner->extra[1] == d) owner->extra[1] = nullptr;
    return 1;
  }
  ++m->count;
  return 0;
}

hostage_record *hostage_record_of(actor *a) { return actor_work<hostage_record>(a); }

// The penalty of a hostage shot before it was rescued; 1 when it was given.
int hostage_penalty(actor *a) {
  if (hostage_record_of(a)->rescued) return 0;
  if (display_object *m = a->extra[1]) {
    // Only asks for removal: the marker's next update sees the byte, clears extra[1] and returns
    // 1.
    if (help_marker *w = marker_of(m)) w->finish = 1;
  }
  snd_play_se(225);
  vec3 at = a->display ? a->display->position : a->world_pos;
  actor_sound_near_far(154, 155, &at, 10.0f);
  game_set_hostage_shot();
  player_take_hit(kill_player(a->kill_record), 8);
  stage_trace("hostage shot by player %d", kill_player(a->kill_record));
  return 1;
}

// Hostage steps ---------------------------------------------------------------------------------

namespace {

// Kneeling (MOVE 0 to 2) or crouching forms; looking about and calling for help by MOVE: 0 to
// the front, 1 to the left, 2 the left form mirrored, 3 to 5 the same crouched.
const soldier_prog kKneel = whole_motion_prog("prisoner_h", 2, code_cycle, 1);
const soldier_prog kCrouchFront = whole_motion_prog("prisoner_h_f_s", 3, code_cycle, 1);
const soldier_prog kCrouchSide = whole_motion_prog("prisoner_h_l_s", 3, code_cycle, 1);
const soldier_prog kLook[4] = {whole_motion_prog("prisoner_look_f", 2, code_cycle, 1),
                               whole_motion_prog("prisoner_look_l", 2, code_cycle, 1),
                               whole_motion_prog("prisoner_look_f_s", 3, code_cycle, 1),
                               whole_motion_prog("prisoner_look_l_s", 3, code_cycle, 1)};
const soldier_prog kHelp[4] = {whole_motion_prog("prisoner_help_f", 2, code_cycle, 1),
                               whole_motion_prog("prisoner_help_l", 2, code_cycle, 1),
                               whole_motion_prog("prisoner_help_f_s", 3, code_cycle, 1),
                               whole_motion_prog("prisoner_help_l_s", 3, code_cycle, 1)};
const soldier_prog kLookUp = whole_motion_prog("prisoner_look_u_s", 3, code_cycle, 0);

// The look or help program of MOVE 0..5 (0 and 3 to the front, the others to the side, 2 and 5
// mirrored); nothing for other MOVE.
void start_by_move(actor *a, const soldier_prog (&set)[4]) {
  // Rows 0 and 1 are the kneeling programs, 2 and 3 the crouched ones. MOVE 5, for example, plays
  // row 3 mirrored.
  static const int kRow[6] = {0, 1, 1, 2, 3, 3};
  const int m = a->placement.move;
  if (m > 5) return;
  if (m == 2 || m == 5) soldier_start_prog_mirrored(a, &set[kRow[m]], nullptr);
  else soldier_start_prog(a, &set[kRow[m]], nullptr);
}

void call_for_help(actor *a) {
  stage_trace("hostage: slot %d id %d calls for help", a->slot, a->placement.id);
  help_marker_init(a);
}

int hostage_reset(actor *a) {
  a->step_frames = 0;  // the hostage's frame counter
  a->sub_step = 0;
  hostage_record_of(a)->rescued = 0;
  a->score = 0;
  return 3;
}

// Phases by sub_step: 0 starts the pose, 1 holds it, 2 looks about until the program reports a
// code, 3 repeats the help motion. MOVE 6 goes from 1 to 4 instead, looking up once. The result is
// always 3, so the actor stays in this step.
int hostage_wait(actor *a) {
  a->state = st_main;
  const int move = a->placement.move, buka = a->placement.buka;
  switch (a->sub_step) {
  case 0:
    if (move <= 2) soldier_start_prog(a, &kKneel, nullptr);
    else if (move == 3 || move == 6) soldier_start_prog(a, &kCrouchFront, nullptr);
    else if (move <= 5) soldier_start_prog(a, &kCrouchSide, nullptr);
    a->sub_step = 1;
    break;
  case 1:
    soldier_step_motion_prog(a);
    // With BUKA 0 the counter never runs, so this hostage neither looks about nor calls for help.
    if (buka == 0) break;  // stays in its first pose
    ++a->step_frames;
    if (move == 6) {
      if (a->step_frames > 100) {
        soldier_start_prog(a, &kLookUp, nullptr);
        a->step_frames = 0;
        snd_play_bgm_ex(-2, 0, 0);
        a->sub_step = 4;
      }
    } else if (a->step_frames > buka) {
      a->sub_step = 2;
      start_by_move(a, kLook);
    }
    break;
  case 2:
    if (soldier_step_motion_prog(a) != 0) {
      start_by_move(a, kHelp);
      call_for_help(a);
      a->sub_step = 3;
    }
    break;
  case 3: soldier_step_motion_prog(a); break;
  case 4:
    soldier_step_motion_prog(a);
    // The counter restarted at 0 on entry, so this holds on the second frame here, and the marker
    // is made once.
    if (a->step_frames++ == 1) call_for_help(a);
    break;
  default: break;
  }
  return 3;
}

}  // namespace

void hostage_setup(actor *a) {
  soldier_setup(a);
  // The common setup may have given the actor up already; nothing more is set on it then.
  if (a->state == st_delete) return;
  if (a->model) obj_disable_joint_hits(a->model);
  a->step = 2;
  a->score = 0;
  loadout_none(a);
}

void hostage_frame(actor *a) {
  if (!soldier_frame_ready(a)) return;
  int next = -1;
  if (a->step == 2) next = hostage_reset(a);
  else if (a->step == 3) next = hostage_wait(a);
  soldier_store_step(a, next);
}

// Hostage death ---------------------------------------------------------------------------------

namespace {
// Code 1 is the non-zero result hostage_dead waits for; the zero row without a motion closes the
// script.
constexpr motion_step kFallBody[] = {{1, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, "hit_body_a"},
                                     {0, 0, 0, 0, 0.0f, 0, 0, -1, nullptr, nullptr, nullptr}};
constexpr motion_step kFallSit[] = {{1, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, "hit_sit"},
                                    {0, 0, 0, 0, 0.0f, 0, 0, -1, nullptr, nullptr, nullptr}};
}  // namespace

// Step 0 starts the fall and applies the penalty, then moves to step 1 so that the penalty is
// charged once. Step 1 plays the fall until its code arrives and then asks for deletion. Actors
// outside category cat_er are only shown.
void hostage_dead(actor *a) {
  actor_show(a);
  if (a->placement.category != cat_er) return;
  hostage_record *r = hostage_record_of(a);
  if (a->step == 0) {
    motion_script_start(&r->thrown.player, a->placement.move == 0 ? kFallBody : kFallSit, a->slot);
    hostage_penalty(a);
    actor_set_step(a, 1);
    return;
  }
  const int code = motion_script_step(a->model, &r->thrown.player);
  if (code != 0) {
    actor_set_step(a, 0);
    actor_set_state(a, st_delete);
  }
}
