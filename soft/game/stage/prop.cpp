// Stage props, the trigger ring, the crusher points, debris and the standard blast.
#include "stage/prop.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/campath.h"
#include "game/play_links.h"
#include "game/stage_links.h"
#include "gfx/camera.h"
#include "gfx/fxbatch.h"
#include "gfx/m3d.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/shader.h"
#include "stage/hit.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;

struct trigger {
  vec3 pos;
  float radius_sq;
  int16_t kind, hit;
};
trigger g_triggers[prop_trigger_slots];
int g_trigger_next = 0, g_trigger_count = 0;

struct crusher {
  vec3 pos, rot, prev_pos, prev_rot;
  bool moved, pos_valid, rot_valid;
};
crusher g_crushers[prop_crusher_slots];
int32_t g_wall_rows[4];
int g_pole = 0;

float frand() { return static_cast<float>(rnd_next16()) / 65536.0f; }
float frange(float a, float b) { return a + frand() * (b - a); }
float wrap2pi(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}
void build_world(display_object *o) { g_math.pose_zxy(&o->world, &o->position, &o->rotation); }
bool shot(const display_object *o) { return o->hit.hit_prev == 1; }
void hide(display_object *o) { o->flags &= ~dobj_active; }
void show(display_object *o) { o->flags |= dobj_active; }
bool on_screen(const display_object *o) { return o->in_view != 0; }
float camera_yaw() {
  pose p{};
  gfx_get_active_camera_pose(&p);
  return p.rot.y;
}
prop_state *state_block(display_object *o) {
  if (!o->work) o->work = dlist_alloc_work(1);
  return prop_state_of(o);
}
void marker0(int16_t *path, int16_t *index) { campath_get_progress(0, path, index); }
model_handle model_of(const char *pack, const char *name) { return mdl_find_model(pack, name); }
const char *name_of(const display_object *o) {
  const char *n = o->model == mdl_no_model ? nullptr
                                           : mdl_get_indexed_model_name(mdl_handle_pack(o->model), static_cast<int>(o->model & 0xFFFFFF));
  return n ? n : "";
}
void puff(const vec3 &p, const vec3 &v, float scale, int type) { fx_spawn_puff(p.x, p.y, p.z, v.x, v.y, v.z, scale, type); }

// ---- turning scenery ---------------------------------------------------------------------------
int32_t cloud_update(display_object *o) {
  o->rotation.y = wrap2pi(o->rotation.y + 0.0007f);
  build_world(o);
  return 0;
}
int32_t antenna_update(display_object *o) {
  o->rotation.y = wrap2pi(o->rotation.y + 0.01f);
  build_world(o);
  return 0;
}

// ---- explosive cans and drums ------------------------------------------------------------------
void can_setup(display_object *o, int kind) {
  prop_state *s = state_block(o);
  if (s) s->kind = kind, s->base = o->position;
}
void can2_setup(display_object *o) { can_setup(o, 2); }
void can3_setup(display_object *o) { can_setup(o, 3); }
int32_t can_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 0;
  if (shot(o) && s->shake == 0) {
    ++s->hits;
    s->shake = 6;
    if (s->hits >= 2) {
      fx_spawn_impact(o->position.x, o->position.y, o->position.z, 6);
      const bool drum = s->kind == 3;
      prop_debris_spawn(&o->position, model_of(drum ? "S3" : "S2", drum ? "ZLS0_DRUME" : "ZLS0_CANR"), 0);
      prop_debris_spawn(&o->position, model_of(drum ? "S3" : "S2", drum ? "ZLS1_DRUME" : "ZLS1_CANR"), 1);
      shot_blast(o->hit.record.shooter, o->hit.record.weapon, &o->position, 3.2f);
      return 1;
    }
  }
  vec3 p = s->base;
  if (s->shake > 0) {
    --s->shake;
    p = {p.x + frange(-0.04f, 0.04f), p.y + frange(-0.04f, 0.04f), p.z + frange(-0.04f, 0.04f)};
    o->rotation.y += 0.1f;
  }
  o->position = p;
  build_world(o);
  return 0;
}

// ---- sliding door ------------------------------------------------------------------------------
void slide_setup(display_object *o, float sign) {
  prop_state *s = state_block(o);
  if (!s) return;
  const float a = o->rotation.y + kPi / 2;
  s->velocity = {sign * 0.12f * std::sin(a), 0, sign * 0.12f * std::cos(a)};
}
void slide_r_setup(display_object *o) { slide_setup(o, 1); }
void slide_l_setup(display_object *o) { slide_setup(o, -1); }
int32_t slide_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s || !game_stage_running()) return 0;
  int16_t path = 0, index = 0;
  marker0(&path, &index);
  if (s->state == 0 && path == 3 && index == 0) s->state = 1, s->counter = 1;
  else if (s->state == 1 && s->counter == 0 && path > 3) s->state = 2, s->counter = 1;
  if (s->counter > 0) {
    o->position = {o->position.x + s->velocity.x, o->position.y, o->position.z + s->velocity.z};
    if (s->counter & 1) puff(o->position, {0, 0, 0}, 0.6f + 0.6f * frand(), 5);
    if (s->counter == 23) {
      s->counter = 0;
      s->velocity = {-s->velocity.x, 0, -s->velocity.z};
      if (s->state == 2) o->update = nullptr;
    } else {
      ++s->counter;
    }
    build_world(o);
  }
  return 0;
}

// ---- falling can -------------------------------------------------------------------------------
void fallcan_setup(display_object *o) {
  prop_state *s = state_block(o);
  if (!s) return;
  s->velocity = {frange(-0.07f, 0.07f), frange(0.07f, 0.16f), frange(-0.07f, 0.07f)};
  s->ground = -3.0f;
}
int32_t fallcan_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 0;
  if (s->state == 0 && shot(o)) {
    s->state = 1;
    o->model = model_of("S3", std::strcmp(name_of(o), "ZL_CANBA") == 0 ? "ZLS1_CANBA" : "ZLS1_CANAA");
  }
  if (s->state == 1) {
    o->position = {o->position.x + s->velocity.x, o->position.y + s->velocity.y, o->position.z + s->velocity.z};
    o->rotation = {o->rotation.x + 0.24f, o->rotation.y + 0.14f, o->rotation.z - 0.31f};
    s->velocity = {s->velocity.x * 0.9f, s->velocity.y - 0.017f, s->velocity.z * 0.9f};
    if (o->position.y < s->ground) return 1;
    build_world(o);
  }
  return 0;
}

// ---- wind-swayed board, lamp --------------------------------------------------------------------
void winbard_setup(display_object *o) {
  prop_state *s = state_block(o);
  if (!s) return;
  vec3 w{};
  fx_get_wind(&w);
  s->base_yaw = o->rotation.y = std::atan2(w.x, w.z);
  s->phase = 0;
  s->speed = 4.0f * std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
}
int32_t winbard_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 0;
  s->phase += s->speed;
  o->rotation.y = s->base_yaw + 0.3f * std::sin(s->phase);
  s->phase += s->speed;
  if (s->phase > kTwoPi) s->phase -= kTwoPi;
  build_world(o);
  fx_spawn_gunfire(&o->world, 0, 0);
  fx_spawn_gunfire(&o->world, 0, 3);
  return 0;
}
void lamp_setup(display_object *o) {
  fx_spawn_lamp_glow(o, o->position.x, o->position.y + 2.7f, o->position.z, 0);
}

// ---- swinging doors -----------------------------------------------------------------------------
struct swing_params {
  int16_t path;
  int delay;
  float speed, limit, damping, dir, base_yaw;
  bool under;
};
constexpr swing_params kUnder = {11, 169, 0.7f, 3.1f, 0.85f, 1, 0, true};
constexpr swing_params kTerry = {14, 90, 0.18f, 1.73f, 0.91f, -1, 1.5708f, false};
const swing_params &swing_of(const prop_state *s) { return s->kind ? kUnder : kTerry; }
void swing_setup(display_object *o, const swing_params &p) {
  prop_state *s = state_block(o);
  if (!s) return;
  s->kind = p.under;
  s->speed = p.speed, s->limit = p.limit, s->damping = p.damping, s->dir = 1;
  s->angle = 0;
  dlist_set_list(o, dlist_id_no_fog);
  o->bias = 10;
  o->hit.bounding_radius = 10;
}
void under_setup(display_object *o) { swing_setup(o, kUnder); }
void terry_setup(display_object *o) { swing_setup(o, kTerry); }
int32_t swing_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 0;
  const swing_params &p = swing_of(s);
  switch (s->state) {
  case 0: {
    int16_t path = 0, index = 0;
    marker0(&path, &index);
    if (game_stage_running() && path == p.path && index == 0) s->state = 1, s->counter = 0;
    break;
  }
  case 1:
    ++s->counter;
    if (p.under && s->counter == 102) caption_start(44, 50);
    if (s->counter >= p.delay) s->state = 2;
    break;
  case 2: {
    const vec3 at = {o->position.x + 0.67f, o->position.y, o->position.z};
    puff(at, {0, 0, 0}, 1.0f, 2);
    puff(at, {0, 0, 0}, 1.0f, 2);
    s->link = fx_spawn_afterimage(o);
    snd_play_se(210);
    if (p.under) snd_play_bgm(18);
    s->state = 3, s->counter = 0;
    break;
  }
  case 3:
    s->angle += s->dir * s->speed;
    s->speed *= s->damping;
    if (s->angle > s->limit) {
      s->angle = s->limit;
      s->speed *= 0.8f;
      s->dir = -s->dir;
      s->angle += s->dir * s->speed;
      if (s->link) dlist_free_object(s->link), s->link = nullptr;
    }
    o->rotation.y = p.base_yaw + p.dir * s->angle;
    build_world(o);
    if (++s->counter >= 51) s->state = 4, s->counter = 0;
    break;
  case 4:
    if (++s->counter >= 21) s->state = 5;
    break;
  default:
    break;
  }
  return 0;
}

// ---- water and lines ----------------------------------------------------------------------------
void mizu_setup(display_object *o) { dlist_set_list(o, dlist_id_stage_b); }
void mizu_draw(display_object *o) {
  shader_set_view_proj(gfx_get_view(), gfx_get_projection());
  shader_set_world(&o->world);
  shader_apply_technique(14);
  dlist_draw_matrix_model(o);
  shader_clear_ps();
}
void line_setup(display_object *o) {
  dlist_set_list(o, dlist_id_effects);
  state_block(o);
}
int32_t line_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (s) s->phase = wrap2pi(s->phase + 0.3f);
  return 0;
}
void line_draw(display_object *o) {
  const prop_state *s = prop_state_of(o);
  dlist_draw_matrix_model(o);  // sets the world transform
  if (s && g_gfx_device) mdl_draw_tinted(o->model, 1.0f, (std::sin(s->phase) + 1) / 2, 0, 0.7f, 0);
}
void reflect_setup(display_object *o) {
  dlist_set_list(o, dlist_id_reflected);
  o->position.y -= 0.3f;
  build_world(o);
}
void reflect_draw(display_object *o) {
  dlist_draw_matrix_model(o);
  mdl_draw_reflective(o->model);
}

// ---- breakable pillar ---------------------------------------------------------------------------
void pillar_setup(display_object *o) {
  prop_state *s = state_block(o);
  if (s) s->saved_model = o->model;
}
int32_t pillar_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 0;
  if (s->state == 0) {
    vec3 cp{}, push{}, rot{};
    int slot = 0;
    if (!prop_crusher_near(&o->position, &cp, &push, 6.5f, &rot, &slot)) return 0;
    static const char *const pieces[3] = {"ZL_HB", "ZL_HC", "ZL_HD"};
    const float heights[3] = {1.5f, 4.1f, 6.7f}, scale[3] = {2.0f, 1.1f, 0.5f};
    for (int i = 0; i < 3; ++i) {
      const vec3 start = {o->position.x, o->position.y + heights[i], o->position.z};
      const vec3 v = {push.x * scale[i], 0, push.z * scale[i]};
      prop_debris_fall(&v, &start, model_of("S8", pieces[i]), 0.53f, 1.0f);
      puff(start, {v.x / 2, 0, v.z / 2}, 1.15f + 0.17f * frand(), 21);
    }
    for (float h : {1.2f, 2.95f, 4.7f, 6.45f})
      puff({o->position.x, o->position.y + h, o->position.z}, {0, 0, 0}, 1.1f + 0.24f * frand(), 22);
    for (int i = 0; i < 3; ++i) {
      const vec3 c = {o->position.x + frange(-1, 1), o->position.y + frange(7.2f, 8.5f), o->position.z + frange(-1, 1)};
      fx_spawn_cloud_puff(&c, 0xFFA0A0A0, 0);
    }
    fx_shake_screen(&o->position, 0, 1.0f);
    fx_play_graded_sound(&o->position, 9);
    static const char *const broken[4] = {"ZL_HA", "ZL_HH", "ZL_HJ", "ZL_HK"};
    o->model = model_of("S8", broken[rnd_next() & 3]);
    o->hit.hittable = 0;
    s->state = 1, s->counter = 0;
    return 0;
  }
  if (++s->counter > 1800 && !on_screen(o) && (rnd_next() & 255) == 0) {
    o->model = s->saved_model;
    o->hit.hittable = 1;
    s->state = 0;
  }
  return 0;
}

// ---- collapsing walls, wall pieces, pole ---------------------------------------------------------
void wall_setup(display_object *o) {
  prop_state *s = state_block(o);
  if (!s) return;
  const char *n = name_of(o);
  const size_t len = std::strlen(n);
  s->kind = len > 7 ? n[7] - 'A' : 0;  // "ZL_KABE" + row letter
  if (s->kind < 0 || s->kind > 3) s->kind = 0;
  const char last = len ? n[len - 1] : '1';
  s->variant = last == '1' ? 0 : last == '2' ? 1 : 2;
  if (s->variant != 0) hide(o);
}
int32_t wall_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s || !g_wall_rows[s->kind]) return 0;
  switch (s->variant) {
  case 0:
    if (s->state == 0) {
      hide(o);
      fx_play_graded_sound(&o->position, 9);
      s->state = 1;
    }
    return 0;
  case 1:
    show(o);
    return 0;
  default:
    if (s->state == 0) {
      show(o);
      s->state = 1;
      return 0;
    }
    if (s->state == 1) {
      hide(o);
      float x = 0, z = 0;
      switch (s->kind) {
      case 0: x = -frange(0.2f, 0.4f), z = frange(-0.1f, 0.1f); break;
      case 2: x = frange(0.2f, 0.4f), z = frange(-0.1f, 0.1f); break;
      default: x = frange(-0.1f, 0.1f), z = frange(-0.4f, -0.2f); break;
      }
      const vec3 v = {x, frange(0.05f, 0.13f), z};
      fx_spawn_debris(o->position.x, o->position.y, o->position.z, &v, static_cast<int>(o->model), 9);
      puff(o->position, {0, 0, 0}, 2.0f, 17);
      s->state = 2;
    }
    return 0;
  }
}
void piece_setup(display_object *o) {
  prop_state *s = state_block(o);
  if (s) s->saved_model = o->model, s->base = o->position, s->counter = -1;
}
int32_t piece_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 0;
  if (s->state == 0) {
    if (s->counter >= 0 && prop_trigger_take_hit(s->counter)) {
      o->model = model_of("S15", "ZL_KOWAREA2");
      const char *const falls[2] = {"ZL_KOWAREA3", "ZL_KOWAREA4"};
      const float ps[2] = {0.19f, 0.09f}, ys[2] = {0, 0.6f}, sizes[2] = {0.245f, 0.4f};
      for (int i = 0; i < 2; ++i) {
        const vec3 start = {o->position.x, o->position.y + ys[i], o->position.z};
        const vec3 v = {-ps[i], 0, -0.1f * ps[i]};
        prop_debris_fall(&v, &start, model_of("S15", falls[i]), sizes[i], sizes[i]);
        puff(start, {v.x / 2, 0, v.z / 2}, 0.65f + 0.35f * frand(), 21);
      }
      o->position.y -= 0.585f;
      o->hit.hittable = 0;
      fx_play_graded_sound(&o->position, 9);
      build_world(o);
      s->state = 1, s->counter = 0;
      return 0;
    }
    s->counter = prop_trigger_add(&o->position, 1.5f, 1);
    return 0;
  }
  if (++s->counter > 30 && !on_screen(o)) {
    o->model = s->saved_model;
    o->position = s->base;
    o->hit.hittable = 1;
    build_world(o);
    s->state = 0, s->counter = -1;
  }
  return 0;
}
void removed_setup(display_object *o) { dlist_free_object(o); }
void pole_setup(display_object *o) {
  prop_state *s = state_block(o);
  if (s) s->base.z = o->rotation.z, s->speed = 0.01f;
}
int32_t pole_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s || g_pole != 1) return 0;
  o->rotation.z += s->speed;
  s->speed += 0.005f;
  if (o->rotation.z > s->base.z + 1.56f) {
    o->rotation.z = s->base.z + 1.56f;
    g_pole = 2;
  }
  build_world(o);
  return 0;
}

// ---- debris and fall pieces ---------------------------------------------------------------------
int32_t debris_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s || s->counter > 500) return 1;
  const int c = s->counter++;
  if (s->kind == 1) {
    if (c & 15) fx_spawn_puff(o->position.x, o->position.y, o->position.z, 0, 0, 0, 1.0f, 9);
    if (c & 7) fx_spawn_dust_puff(o->position.x, o->position.y + 0.1f, o->position.z, 4);
    const float a = s->spin.x, cc = s->spin.z, sp = s->speed;
    o->rotation.x = 0.1745f * std::sin(a);
    o->rotation.z = 0.1745f * std::sin(cc);
    o->rotation.y += 0.12f * sp;
    s->spin.x = a + sp;
    s->spin.z = cc + 1.0134f * sp;
    s->speed = sp * 0.9f;
    return 0;
  }
  if (c & 7) fx_spawn_dust_puff(o->position.x, o->position.y, o->position.z, 4);
  vec3 &v = s->velocity;
  const bool moving = v.y != 0;
  o->position = {o->position.x + v.x, o->position.y + v.y, o->position.z + v.z};
  if (moving) v = {v.x * 0.9f, v.y - 0.016f, v.z * 0.94f};
  o->rotation = {o->rotation.x + v.x, o->rotation.y + v.y, o->rotation.z + v.z};
  if (o->position.y < s->ground) {
    v.y *= -0.38f;
    o->position.y += v.y;
    if (std::fabs(v.y) < 0.01f) v = {0, 0, 0};
  }
  return 0;
}

int32_t fall_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 1;
  if (s->counter > 0 && !on_screen(o)) return 1;
  vec3 &v = s->velocity;
  const float h = s->angle + s->limit * std::fabs(std::cos(o->rotation.z) * std::cos(o->rotation.x));
  const bool was_falling = s->state == 0;
  if (s->state == 0) {
    if (o->position.y <= s->ground + h) {
      const float y2 = 1.25f * v.y + 0.23f, l = std::sqrt(v.x * v.x + y2 * y2 + v.z * v.z);
      s->spin.x = 0.14f * l * std::atan2(y2, std::sqrt(v.x * v.x + v.z * v.z)) * 0.12f;
      s->spin.z = -0.14f * l * std::atan2(y2, v.x);
      o->position.y = s->ground + h;
      v.y *= -0.1f;
      s->state = 1;
      if (s->counter % 32 == 0) puff({o->position.x, o->position.y - h + 0.23f, o->position.z}, {0, 0, 0}, 2.0f, 17);
    }
  } else if (s->state == 1) {
    const float rx = o->rotation.x;
    s->state = rx < kPi / 2 ? 2 : rx < kPi ? 3 : rx < 1.5f * kPi ? 4 : 5;
  } else if (s->state >= 2 && s->state <= 5) {
    const float target = s->state == 2 || s->state == 3 ? kPi / 2 : 1.5f * kPi;
    const bool up = s->state == 2 || s->state == 4;
    if (up ? o->rotation.x < target : o->rotation.x > target) {
      s->spin.x += up ? 0.01135f : -0.01135f;
    } else {
      o->rotation.x = target;
      s->spin.x = 0;
      s->state = 6;
    }
  } else if (s->state == 6) {
    const float yaw = camera_yaw();
    const vec3 at = {o->position.x + 1.8f * std::sin(yaw) + frange(-0.4f, 0.4f), o->position.y - h + 0.2f + 0.1f * frand(),
                     o->position.z + 1.8f * std::cos(yaw) + frange(-0.4f, 0.4f)};
    puff(at, {0, 0, 0}, 2.3f, 17);
    puff(at, {0, 0, 0}, 2.3f, 17);
    s->state = 7;
  }
  if (!was_falling) {
    o->position.y = s->ground + h;
    v.y = 0;
    if (s->state == 7) s->spin.z *= 0.45f;
    s->spin.z *= 0.78f;
    vec3 cp{}, cr{}, mv{};
    if (prop_crusher_get(&cp, &cr, &mv, 0)) {
      const float dx = cp.x - o->position.x, dy = cp.y - o->position.y, dz = cp.z - o->position.z;
      if (dx * dx + dy * dy + dz * dz < 30.25f) {
        puff(o->position, {0, 0, 0}, 3.0f, 17);
        static const char *const frags[4] = {"ZL_HE", "ZL_HF", "ZL_HG", "ZL_HF"};
        for (int i = 0; i < 5; ++i) {
          const vec3 fv = {v.x * (0.6f + 0.4f * frand()), v.y * (0.9f + 0.7f * frand()), v.z * (0.6f + 0.4f * frand())};
          fx_spawn_debris(o->position.x + frange(-0.7f, 0.7f), o->position.y + frange(-0.5f, 0.5f),
                          o->position.z + frange(-0.7f, 0.7f), &fv, static_cast<int>(model_of("S8", frags[rnd_next() & 3])), 8);
        }
        return 1;
      }
    }
  }
  o->position = {o->position.x + v.x, o->position.y + v.y, o->position.z + v.z};
  o->rotation.x = wrap2pi(o->rotation.x + s->spin.x);
  o->rotation.z = wrap2pi(o->rotation.z + s->spin.z);
  if (was_falling)
    v = {v.x * 0.96f, v.y - 0.07f, v.z * 0.96f};
  else
    v = {v.x * 0.8f, v.y, v.z * 0.8f};
  ++s->counter;
  return 0;
}

// ---- blast pieces -------------------------------------------------------------------------------
struct dust_state {
  vec3 dir;
  float level[5];
  float size;
  int32_t frames;
  uint32_t color;
};
int32_t dust_update(display_object *o) {
  dust_state *d = dlist_work_as<dust_state, 0>(o->work);
  if (!d) return 1;
  static const float grow[5] = {0.5f, 0.2f, 0.13f, 0.4f, 0.3f};
  for (int i = 0; i < 5; ++i) {
    if (d->level[i] > d->size) d->level[i] -= d->size;
    d->level[i] += grow[i];
  }
  if (++d->frames > 10) {
    const uint32_t a = d->color >> 24;
    const uint32_t next = a >= 13 ? a - 13 : 0;
    if (next < 13) return 1;
    d->color = (d->color & 0xFFFFFF) | next << 24;
  }
  return 0;
}
void dust_draw(display_object *o) {
  const dust_state *d = dlist_work_as<dust_state, 0>(o->work);
  if (!d) return;
  for (float l : d->level) {
    const vec3 p = {o->position.x - l * d->dir.x, o->position.y - l * d->dir.y, o->position.z - l * d->dir.z};
    const float e = 0.24f + 0.19f * l;
    fxbatch_billboard(&p, e, e, e, d->color, 23 + rnd_below(4), 6);
  }
}
int32_t smoke_update(display_object *o) {
  prop_state *s = prop_state_of(o);
  if (!s) return 1;
  const int c = s->counter++;
  if (c == 21) return 1;
  if (c % 4 == 0) {
    for (int i = 0; i < 2; ++i) {
      const float a = camera_yaw() + frange(-0.8f, 0.8f), r = s->speed;
      fx_spawn_puff(o->position.x + r * std::sin(a), 0.3f * r, o->position.z + r * std::cos(a), 0.06f * r * std::sin(a), 0,
                    0.06f * r * std::cos(a), r, 23);
      s->speed += 0.06f;
    }
  }
  return 0;
}

// ---- the tables ---------------------------------------------------------------------------------
#define E(name, setup, update, draw) {name, setup, update, nullptr, draw}
const prop_handler k_empty[] = {{}};
const prop_handler k_s1[] = {E("ZL_SORAKUMO", nullptr, cloud_update, nullptr), {}};
const prop_handler k_s2[] = {E("ZL_CANR", can2_setup, can_update, nullptr), E("ZL_CLOUD02", nullptr, cloud_update, nullptr), {}};
const prop_handler k_s3[] = {
    E("ZL_DRUME", can3_setup, can_update, nullptr),
    E("ZL_TOBIRAR", slide_r_setup, slide_update, nullptr),
    E("ZL_TOBIRAL", slide_l_setup, slide_update, nullptr),
    E("ZL_CANAA", fallcan_setup, fallcan_update, nullptr),
    E("ZL_CANBA", fallcan_setup, fallcan_update, nullptr),
    E("ZL_SORAKUMO", nullptr, cloud_update, nullptr),
    E("ZL_ANTENNAA", nullptr, antenna_update, dlist_draw_matrix_model_ex),
    E("ZL_ANTENNAB", nullptr, antenna_update, nullptr),
    {}};
const prop_handler k_s4[] = {E("ZL_WINBARD", winbard_setup, winbard_update, nullptr),
                             E("ZL_UNDERDOOR", under_setup, swing_update, nullptr),
                             E("ZL_TERRYDOOR", terry_setup, swing_update, nullptr),
                             E("ZL_LAMP", lamp_setup, nullptr, nullptr),
                             {}};
const prop_handler k_s6[] = {E("ZL_MIZU", mizu_setup, nullptr, mizu_draw), E("ZL_LINE", line_setup, line_update, line_draw), {}};
#define W(x) E("ZL_MIZU" x, reflect_setup, nullptr, reflect_draw)
#define P(x) E("ZL_HASIRAF" x, pillar_setup, pillar_update, nullptr)
const prop_handler k_s8[] = {W("A"), W("B"), W("C"), W("D"), W("E"), W("F"), W("G"), W("H"), W("I"), W("J"),
                             W("K"), W("L"), P("A"), P("B"), P("C"), P("D"), {}};
#define K(r, n) E("ZL_KABE" r #n, wall_setup, wall_update, nullptr)
#define ROW(r) K(r, 1), K(r, 2), K(r, 3), K(r, 4), K(r, 5), K(r, 6), K(r, 7), K(r, 8), K(r, 9), K(r, 10), K(r, 11)
const prop_handler k_s15[] = {ROW("A"), ROW("B"), ROW("C"), ROW("D"),
                              E("ZL_KOWAREA1", piece_setup, piece_update, nullptr),
                              E("ZL_KOWAREB1", piece_setup, piece_update, nullptr),
                              E("ZL_KOWAREA2", removed_setup, nullptr, nullptr), E("ZL_KOWAREA3", removed_setup, nullptr, nullptr),
                              E("ZL_KOWAREA4", removed_setup, nullptr, nullptr), E("ZL_KOWAREB2", removed_setup, nullptr, nullptr),
                              E("ZL_KOWAREB3", removed_setup, nullptr, nullptr), E("ZL_KOWAREB4", removed_setup, nullptr, nullptr),
                              E("ZL_DENN4", pole_setup, pole_update, nullptr),
                              {}};
#undef ROW
#undef K
#undef P
#undef W
#undef E
}  // namespace

const prop_handler *const prop_cell_empty = k_empty, *const prop_cell_s1 = k_s1, *const prop_cell_s2 = k_s2,
                          *const prop_cell_s3 = k_s3, *const prop_cell_s4 = k_s4, *const prop_cell_s6 = k_s6,
                          *const prop_cell_s8 = k_s8, *const prop_cell_s15 = k_s15;

prop_state *prop_state_of(display_object *o) { return o ? dlist_work_as<prop_state, 1>(o->work) : nullptr; }

// ---- trigger ring ---------------------------------------------------------------------------------
void prop_trigger_reset() {
  std::memset(g_triggers, 0, sizeof g_triggers);
  g_trigger_next = g_trigger_count = 0;
}
int prop_trigger_add(const vec3 *point, float radius_sq, int kind) {
  const int slot = g_trigger_next;
  g_triggers[slot] = {point ? *point : vec3{}, radius_sq, static_cast<int16_t>(kind), 0};
  g_trigger_next = (slot + 1) % prop_trigger_slots;
  if (g_trigger_count < prop_trigger_slots) ++g_trigger_count;
  return slot;
}
int prop_trigger_take_hit(int slot) {
  if (slot < 0 || slot >= g_trigger_count) return 0;
  const int h = g_triggers[slot].hit;
  g_triggers[slot].hit = 0;
  return h;
}
void prop_trigger_hit_near(const vec3 *p) {
  if (!p) return;
  for (int i = 0; i < g_trigger_count; ++i) {
    trigger &t = g_triggers[i];
    const float dx = p->x - t.pos.x, dy = p->y - t.pos.y, dz = p->z - t.pos.z;
    float d = 0;
    switch (t.kind) {
    case 0: d = dx * dx + dy * dy + dz * dz; break;
    case 1: d = dx * dx + dz * dz; break;
    case 2: d = dy * dy; break;
    default: continue;
    }
    if (d < t.radius_sq) t.hit = 1;
  }
}
int prop_trigger_count() { return g_trigger_count; }

// ---- crusher points -------------------------------------------------------------------------------
void prop_crusher_reset() {
  std::memset(g_crushers, 0, sizeof g_crushers);
  std::memset(g_wall_rows, 0, sizeof g_wall_rows);
  g_pole = 0;
}
void prop_crusher_frame_reset() {
  for (crusher &c : g_crushers) c.moved = false;
}
void prop_crusher_set(const vec3 *position, const vec3 *rotation, int slot) {
  if (slot < 0 || slot >= prop_crusher_slots) return;
  crusher &c = g_crushers[slot];
  if (position) {
    c.prev_pos = c.pos_valid ? c.pos : *position;
    c.pos = *position;
    c.pos_valid = true;
  } else {
    c.pos = c.prev_pos = {};
    c.pos_valid = false;
  }
  if (rotation) {
    c.prev_rot = c.rot_valid ? c.rot : *rotation;
    c.rot = *rotation;
    c.rot_valid = true;
  } else {
    c.rot = c.prev_rot = {};
    c.rot_valid = false;
  }
  c.moved = true;
}
int prop_crusher_get(vec3 *out_position, vec3 *out_rotation, vec3 *out_movement, int slot) {
  if (slot < 0 || slot >= prop_crusher_slots) return 0;
  const crusher &c = g_crushers[slot];
  if (out_position) *out_position = c.pos;
  if (out_rotation) *out_rotation = c.rot;
  if (out_movement) *out_movement = {c.pos.x - c.prev_pos.x, c.pos.y - c.prev_pos.y, c.pos.z - c.prev_pos.z};
  return c.moved;
}
int prop_crusher_near(const vec3 *point, vec3 *out_position, vec3 *out_push, float radius, vec3 *out_rotation,
                      int *out_slot) {
  if (!point) return 0;
  for (int i = 0; i < prop_crusher_slots; ++i) {
    const crusher &c = g_crushers[i];
    if (!c.moved || !c.pos_valid) continue;
    const float r = i == 0 ? radius : 5.0f;
    const float dx = c.pos.x - point->x, dy = c.pos.y - point->y, dz = c.pos.z - point->z;
    if (dx * dx + dy * dy + dz * dz > r * r) continue;
    if (out_position) *out_position = c.pos;
    if (out_rotation) *out_rotation = c.rot;
    if (out_push) {
      if (i == 0) {
        *out_push = {c.pos.x - c.prev_pos.x, c.pos.y - c.prev_pos.y, c.pos.z - c.prev_pos.z};
      } else {
        const m3d_angles a = {c.rot.x, c.rot.y, 0};
        vec3 d{};
        m3d_angles_to_dir(&a, &d);
        const float sp = 0.39f + 0.015f * frand();
        *out_push = {d.x * sp, d.y * sp, d.z * sp};
      }
    }
    if (out_slot) *out_slot = i;
    return 1;
  }
  return 0;
}

void prop_wall_row_drop(int row) {
  if (row >= 0 && row < 4) g_wall_rows[row] = 1;
}
void prop_wall_rows_clear() { std::memset(g_wall_rows, 0, sizeof g_wall_rows); }
int prop_wall_row_dropped(int row) { return row >= 0 && row < 4 ? g_wall_rows[row] : 0; }
void prop_pole_topple_start() {
  if (g_pole == 0) g_pole = 1;
}
int prop_pole_state() { return g_pole; }

// ---- debris, fall pieces, blasts --------------------------------------------------------------------
namespace {
// An object of its own with a prop state at `at`; null (nothing made) when the pools are empty.
display_object *state_object(dlist_update_fn update, dlist_draw_fn draw, model_handle model, const vec3 &at,
                             prop_state **out) {
  display_object *o = dlist_create_object(update, nullptr, draw);
  if (!o) return nullptr;
  *out = state_block(o);
  if (!*out) {
    dlist_free_object(o);
    return nullptr;
  }
  o->model = model;
  o->position = at;
  return o;
}
}  // namespace

display_object *prop_debris_spawn(const vec3 *position, model_handle model, int mode) {
  prop_state *s = nullptr;
  display_object *o = position ? state_object(debris_update, dlist_draw_model, model, *position, &s) : nullptr;
  if (!o) return nullptr;
  s->ground = position->y;
  s->kind = mode;
  if (mode == 1) {
    s->speed = 0.31f;
  } else {
    s->velocity = {frange(-0.41f, 0.41f), 0.31f * (0.65f + 0.35f * frand()), frange(-0.27f, 0.27f)};
  }
  return o;
}

display_object *prop_debris_fall(const vec3 *v, const vec3 *start, model_handle model, float size_a, float size_b) {
  prop_state *s = nullptr;
  display_object *o = v && start ? state_object(fall_update, dlist_draw_model, model, *start, &s) : nullptr;
  if (!o) return nullptr;
  o->rotation = {0, 0, 0};
  float rsq = 0, r = 0;
  if (mdl_get_model_bounds(model, &rsq, &r)) o->bias = r, o->hit.bounding_radius = r;
  s->velocity = *v;
  s->angle = size_a, s->limit = size_b;
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  const float m1 = (rnd_next() & 1) ? 1.0f : -1.0f, m2 = (rnd_next() & 1) ? 1.0f : -1.0f;
  s->spin.x = frange(0.13f, 0.25f) * m1 * len * std::atan2(v->y + 0.03f, std::sqrt(v->x * v->x + v->z * v->z));
  s->spin.z = frange(0.13f, 0.25f) * m2 * len * std::atan2(v->y + 0.03f, v->x);
  const float t = 50.0f + static_cast<float>(rnd_next() % 15);
  const vec3 land = {start->x + 0.3f * t * v->x, start->y, start->z + 0.3f * t * v->z};
  float g = start->y;
  s->ground = hit_ground_height(o, &land, &g) ? g : start->y - 10.0f;
  return o;
}

display_object *prop_blast_dust(const vec3 *position, const vec3 *angles, float size) {
  if (!position) return nullptr;
  display_object *o = dlist_create_object(dust_update, nullptr, dust_draw);
  if (!o) return nullptr;
  o->work = dlist_alloc_work(0);
  dust_state *d = dlist_work_as<dust_state, 0>(o->work);
  if (!d) {
    dlist_free_object(o);
    return nullptr;
  }
  o->position = *position;
  const m3d_angles a = angles ? m3d_angles{angles->x, angles->y, 0} : m3d_angles{0.3f, 0, 0};
  m3d_angles_to_dir(&a, &d->dir);
  d->size = size;
  d->color = 0xFFD0CECA;
  for (float &l : d->level) l = frand() * size;
  return o;
}

display_object *prop_blast_smoke(const vec3 *position) {
  prop_state *s = nullptr;
  display_object *o = position ? state_object(smoke_update, nullptr, mdl_no_model, *position, &s) : nullptr;
  if (!o) return nullptr;
  s->speed = 1.4f;  // the ring's radius
  return o;
}

void prop_blast_at(const vec3 *position, const vec3 *rotation) {
  if (!position) return;
  const m3d_angles a = rotation ? m3d_angles{rotation->x, rotation->y, 0} : m3d_angles{0, 0, 0};
  vec3 dir{};
  m3d_angles_to_dir(&a, &dir);
  fx_spawn_muzzle_flash(position, &dir, 5);
  const vec3 angles = {a.pitch, a.yaw, 0};
  prop_blast_dust(position, &angles, 5.1f);
  prop_blast_smoke(position);
  fx_spawn_ground_dust(position, 3, 2);
  fx_shake_screen(position, 2, 1.0f);
}
