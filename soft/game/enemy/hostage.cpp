// Hostages (their help marker, thank-you and the penalty for shooting them) and the stage-9
// mission target's hits, result sequence, caption and ending path.
#include "enemy/enemy.h"
#include "enemy/hostage_local.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/stage_links.h"
#include "gfx/dlist.h"
#include "gfx/model_table.h"
#include "gfx/object.h"
#include "gfx/prim2d.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"

namespace {

target_state g_target{};

help_marker *marker_of(display_object *d) { return d ? dlist_work_as<help_marker, 0>(d->work) : nullptr; }
result_block *result_of(display_object *d) { return d ? dlist_work_as<result_block, 0>(d->work) : nullptr; }
caption_block *caption_of(display_object *d) { return d ? dlist_work_as<caption_block, 0>(d->work) : nullptr; }

// A display object with a zeroed kind-0 work block; null when either pool is out.
display_object *create_with_work(dlist_update_fn update, dlist_draw_fn draw) {
  display_object *d = dlist_create_object(update, nullptr, draw);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(0);
  if (!d->work) {
    dlist_free_object(d);
    return nullptr;
  }
  return d;
}

void follow_head(display_object *d, actor *owner) {
  pose head{};
  if (owner && owner->model && obj_get_joint_pos_rot(owner->model, "N_head", &head)) {
    d->position = {head.pos.x, head.pos.y + 0.6f, head.pos.z};
  } else if (owner) {
    d->position = {owner->world_pos.x, owner->world_pos.y + 2.0f, owner->world_pos.z};
  }
}

int32_t result_update(display_object *d) {
  result_block *r = result_of(d);
  if (!r) return 1;
  if (r->count == 30) {
    stage9_set_tank_results_next();
    target_caption_start();
  }
  if (r->count > 90) {
    target_end_path();
    campath_unfreeze();
    return 1;
  }
  ++r->count;
  return 0;
}

int32_t caption_update(display_object *d) {
  caption_block *c = caption_of(d);
  if (!c) return 1;
  switch (c->phase) {
  case 0:
    if (c->scale > 1.0f) c->scale -= 0.2f;
    else c->phase = 1;
    break;
  case 1:
    if (c->count++ > 30) c->phase = 2;
    break;
  default:
    c->alpha = c->alpha > 25 ? static_cast<uint8_t>(c->alpha - 25) : 0;
    if (c->alpha == 0) return 1;
    break;
  }
  prim2d_queue_model_scaled(320.0f, 240.0f, 0.0f, d->model, (static_cast<uint32_t>(c->alpha) << 24) | c->colour,
                            c->scale, c->scale, c->scale, 6);
  return 0;
}

// The target is down: the comment, the announcement, the HUD hidden, the result sequence.
int32_t target_down(actor *a, int comment) {
  hud_show_boss_comment(comment);
  hud_announce_boss_kill(a->last_hitter);
  hud_hide();
  snd_play_se(934);
  target_result_start();
  return 1;
}

}  // namespace

// Hostage ---------------------------------------------------------------------------------------

display_object *help_marker_init(actor *hostage) {
  display_object *d = create_with_work(help_marker_update, dlist_draw_billboard);
  if (!d) return nullptr;
  help_marker *m = marker_of(d);
  dlist_set_list(d, dlist_id_effects);
  d->model = mdl_find_model("S4", "ZF_HELP");
  follow_head(d, hostage);
  d->bias = 1.0f;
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
  if (!owner || !owner->used) owner = nullptr;
  if (owner) follow_head(d, owner);
  if (d->scale.x < 1.0f) d->scale = {d->scale.x + 0.2f, d->scale.y + 0.2f, d->scale.z + 0.2f};
  int16_t path = -1, area = -1;
  campath_get_progress(0, &path, &area);
  if (!m->thanked) {
    const bool moved = !owner || area != owner->spawn_marker_index || path != owner->spawn_path_id || path == 14;
    if (moved && path != 13) {
      d->model = mdl_find_model("S4", "ZF_THANKYOU");
      d->scale = {0.1f, 0.1f, 0.1f};
      snd_play_se(owner && owner->placement.move == 6 ? 239 : 227);
      m->thanked = 1;
      m->count = 0;
      if (path == 5 && owner) hostage_record_of(owner)->rescued = 1;
    }
  } else if (m->count == 30) {
    d->scale = {0.1f, 0.1f, 0.1f};
    m->count = 0;
    if (path == 14) m->finish = 1;
  }
  if (m->finish) {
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

// Mission target ----------------------------------------------------------------------------------

target_state *target_state_get() { return &g_target; }

void mission_target_start() {
  g_target.hits_left = static_cast<uint8_t>(3 * player_count_playing() + 5);
  g_target.phase = 0;
  g_target.head_hits = 0;
  g_target.started = 1;
}

void mission_target_stage_reset() { g_target = target_state{}; }

int32_t target_hit(actor *a) {
  // Without the timeline's start the hits are those it would have given.
  if (!g_target.started) mission_target_start();
  if (actor_head_hit(a) && a->hit_cooldown == 0) ++g_target.head_hits;
  if (g_target.head_hits >= 5) {
    g_target.hits_left = 0;
    a->hit_points = 0;
    return target_down(a, 1);
  }
  if (a->display && a->display->hit.hit_prev) {
    hud_popup_target_hit(&a->world_pos);
    if (a->hit_cooldown == 0) {
      a->hit_cooldown = 30;
      if (g_target.hits_left) --g_target.hits_left;
    }
  }
  a->hit_points = g_target.hits_left;
  if (a->hit_points) return 0;
  return target_down(a, 0);
}

void target_result_start() {
  display_object *d = create_with_work(result_update, nullptr);
  if (!d) return;
  campath_freeze();
}

void target_end_path() {
  if (stage9_tanks_destroyed() == 0) {
    actor_camera_path_start(40);
    game_set_stage_cleared();
  } else {
    actor_camera_path_start(41);
  }
}

void target_caption_start() {
  display_object *d = create_with_work(caption_update, nullptr);
  if (!d) return;
  caption_block *c = caption_of(d);
  c->alpha = 250;
  c->scale = 3.0f;
  const bool ok = stage9_tanks_destroyed() == 0;
  const bool jp = hud_lang_is_japanese();
  d->model = mdl_find_model("S10", ok ? (jp ? "ZF_S10MISSCOMP" : "ZF_S10MISSCOMPU")
                                      : (jp ? "ZF_S10MISSFAIL" : "ZF_S10MISSFAILU"));
  c->colour = ok ? 0xFFFFFFu : 0xFF0000u;
}

// Hostage death ---------------------------------------------------------------------------------

namespace {
constexpr motion_step kFallBody[] = {{1, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, "hit_body_a"},
                                     {0, 0, 0, 0, 0.0f, 0, 0, -1, nullptr, nullptr, nullptr}};
constexpr motion_step kFallSit[] = {{1, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, "hit_sit"},
                                    {0, 0, 0, 0, 0.0f, 0, 0, -1, nullptr, nullptr, nullptr}};
}  // namespace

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
