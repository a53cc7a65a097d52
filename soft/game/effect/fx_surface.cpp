// Surface hits: the flash, halo and follow-up pieces of a shot striking a surface kind, and the
// throttle that plays a kind's sound at most once every two frames.
#include "effect/fx_local.h"

#include "gfx/camera.h"

namespace {

// Spawns and runs the effect of a shot striking a surface. The low byte of the flags becomes a hit
// type, which picks a colour and size row, the pieces thrown by the update and the draw callback.
// Ordinary hits show a flash with a halo, some types draw a column or a water splash instead, and
// the star type replaces the update as well. Two globals carry the sound throttle from one hit to
// the next until they are reset.
struct surface_row {
  uint32_t color;
  float size;
};
// Indexed by hit type, so it must cover 0 to 11. The top byte of the colour is the starting halo
// alpha.
constexpr surface_row kRows[12] = {
    /*0*/ {0xFFFFFFFF, 0.7f},  /*1*/ {0xFFFF8C00, 0.5f},  /*2*/ {0xFFFF8C00, 0.5f},  /*3*/ {0xFFFF8C00, 0.3f},
    /*4*/ {0xFFADBABC, 0.06f}, /*5*/ {0xFA867244, 0.1f},  /*6*/ {0xFAAEA981, 0.1f},  /*7*/ {0xFFD09600, 0.01f},
    /*8*/ {0xFF6D563A, 0.3f},  /*9*/ {0xFFFF00FF, 0.7f},  /*10*/ {0xFFE8F1FB, 0.1f}, /*11*/ {0xFAF6FAFF, 0.1f},
};

// -1 stands for no sound played yet. It cannot match a real call, because flags with all bits set
// include 0x10000 and skip the throttle.
int32_t g_last_flags = -1;
int32_t g_last_frame = 0;

int hit_type_of(int kind) {
  switch (kind) {
    case 20: return 0;
    case 11: return 1;
    case 10: case 17: case 18: return 2;
    case 23: return 3;
    case 2: case 7: case 8: return 5;
    case 3: return 6;
    case 21: return 7;
    case 9: case 24: return 8;
    case 19: return 9;
    case 4: case 5: return 10;
    case 6: return 11;
    // Unlisted kinds fall back to type 4, which keeps the result inside the row table.
    default: return 4;
  }
}

uint32_t rgb(const fx_surface_work *w) { return static_cast<uint32_t>(w->r) << 16 | static_cast<uint32_t>(w->g) << 8 | w->b; }

void puff(const vec3 &p, float dy, float vy, float scale, int type) {
  fx_spawn_puff(p.x, p.y + dy, p.z, 0, vy, 0, scale, type);
}
// Throws n pieces mostly upward, at 0.1 to 0.2 a frame, with at most 0.02 of sideways drift on
// each axis.
void chips(const vec3 &p, int n, int model, int type) {
  for (int i = 0; i < n; i++) {
    vec3 v;
    v.x = fx_frand() * 0.04f - 0.02f;
    v.y = 0.1f + fx_frand() * 0.1f;
    v.z = fx_frand() * 0.04f - 0.02f;
    fx_spawn_debris(p.x, p.y, p.z, &v, model, type);
  }
}
void spread_puffs(const vec3 &p, int n) {
  for (int i = 0; i < n; i++)
    fx_spawn_puff(p.x + fx_frand_signed(0.05f), p.y + 0.1f + fx_frand() * 0.4f, p.z + fx_frand_signed(0.05f), 0, 0, 0,
                  1.0f, 0);
}

// Throws the follow-up pieces on frame 0, or on frames 0 and 2, then lives on until the pass with
// n = 10. The draw callbacks stop earlier by themselves.
int32_t surface_update(display_object *o) {
  fx_scope scope;
  fx_surface_work *w = fx_work<fx_surface_work, 0>(o);
  if (!w) return 1;
  const int n = o->frame;
  const vec3 &p = o->position;
  switch (w->hit_type) {
    case 1: case 2: case 3: case 4:
      if (n == 0 || n == 2) puff(p, 0, 0, 1.0f, 2);
      break;
    case 5:
      if (n == 0) {
        chips(p, 8, -1, 2);
        puff(p, 0.1f, 0, 1.0f, 4);
      }
      break;
    case 6:
      if (n == 0) {
        chips(p, 5, -1, 1);
        puff(p, 0, 0.03f, 0.7f, 3);
        puff(p, 0, 0.01f, 1.0f, 3);
        puff(p, 0.15f, 0.01f, 0.45f, 3);
        puff(p, 0.3f, 0.01f, 0.3f, 3);
      }
      break;
    case 7: case 8:
      if (n == 0 || n == 2) puff(p, 0, 0, 1.0f, 0);
      break;
    case 10:
      if (n == 0) {
        chips(p, 5, -1, 3);
        spread_puffs(p, 3);
      }
      break;
    case 11:
      if (n == 0) {
        chips(p, 5, 42, 3);
        spread_puffs(p, 2);
        fx_spawn_ground_decal(&p, nullptr, 0);
      }
      break;
    default: break;
  }
  // The cast wraps to a byte: n = 0, 1, 2 and 3 give 254, 127, 0 and 129, and the last value then
  // stays. It runs before the first visible draw, so the row's alpha does not show for types using
  // this update.
  if (n < 4) w->halo = static_cast<uint8_t>(-127 * n - 2);
  if (n > 9) return 1;
  o->frame = n + 1;
  return 0;
}

// The frame the last update ran in: the update counts the frame after its work.
int drawn_frame(const display_object *o) { return o->frame - 1; }

void surface_draw(display_object *o) {
  const fx_surface_work *w = fx_work<fx_surface_work, 0>(o);
  if (!w) return;
  const int n = drawn_frame(o);
  // Before the first update the drawn frame is -1, so nothing shows until the follow-up pieces
  // have been thrown.
  if (n < 0 || n > 2) return;
  const fx_links &l = fx_links_get();
  // Frame 0 uses the hit type itself as the cell, and frames 1 and 2 use the first two stored
  // cells.
  const int cell = n == 0 ? w->hit_type : w->cells[n - 1];
  l.billboard(&o->position, o->rotation.z, o->scale.x, o->scale.x, 0xFF000000u | rgb(w), cell, 2);
  l.billboard(&o->position, 0, o->scale.y, o->scale.y, static_cast<uint32_t>(w->halo) << 24 | rgb(w), w->cells[2], 2);
}

void column_draw(display_object *o) {
  const fx_surface_work *w = fx_work<fx_surface_work, 0>(o);
  if (!w) return;
  const int n = drawn_frame(o);
  if (n < 0 || n > 5 || o->model == mdl_no_model) return;
  // The column widens from 0.025 to 0.25 over six frames while its height factor falls from 8 to
  // 3. The random part is drawn anew on each draw, so the height flickers.
  const float wd = 0.025f + 0.045f * n, h = (1.8f + fx_frand() * 0.5f) * (8 - n);
  matrix44 m;
  g_math.identity(&m);
  m.m[0][0] = wd;
  m.m[1][1] = h;
  m.m[2][2] = wd;
  m.m[3][0] = o->position.x;
  m.m[3][1] = o->position.y;
  m.m[3][2] = o->position.z;
  const fx_links &l = fx_links_get();
  fx_set_world(&m);
  // Culling is off for this model only and set back to clockwise afterwards, so later draws are
  // not affected.
  l.cull_none();
  l.model_draw_tinted(o->model, w->r / 255.0f, w->g / 255.0f, w->b / 255.0f, (w->halo / 4) / 255.0f, 0);
  l.cull_cw();
}

void water_draw(display_object *o) {
  const fx_surface_work *w = fx_work<fx_surface_work, 0>(o);
  if (!w) return;
  const int n = drawn_frame(o);
  if (n < 0 || n > 6) return;
  const float s = o->scale.x;
  // The centre is raised by the same 4.6 * s that is passed as half height, which keeps the lower
  // edge at the hit point. Alpha falls from 0xA0 to 0x40 over the seven frames.
  const vec3 at{o->position.x, o->position.y + 4.6f * s, o->position.z};
  fx_links_get().quad_rot(&at, nullptr, 4.6f * s, s + 0.01f * n, static_cast<uint32_t>(0xA0 - 0x10 * n) << 24 | rgb(w),
                          46 + n, 6);
}

// Replaces the row sizes on frame 0 and animates for 20 more updates. Here scale.x is the core
// size, scale.y the arm length, scale.z the arm's growth and rotation.x the size of the fading
// card.
int32_t star_update(display_object *o) {
  fx_surface_work *w = fx_work<fx_surface_work, 0>(o);
  if (!w) return 1;
  const int n = o->frame;
  if (n > 20) return 1;
  if (n == 0) {
    o->scale = {1.8f, 1.8f, 0.3f};
    o->rotation.x = 0.3f;
    o->rotation.z = fx_frand() * 0.26167f * 24;
  } else {
    o->scale.x *= 0.8f;
    // Growth is added before it decays, so the arm goes 1.8, 2.1, 2.37 and so on, approaching 4.8.
    o->scale.y += o->scale.z;
    o->scale.z *= 0.9f;
    o->rotation.x += 0.08f;
    // Starting from 255, the 20 steps of 12 leave 15 at the end.
    w->halo = static_cast<uint8_t>(w->halo > 12 ? w->halo - 12 : 0);
    o->bias = o->scale.y;
  }
  o->frame = n + 1;
  return 0;
}

void star_draw(display_object *o) {
  const fx_surface_work *w = fx_work<fx_surface_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  const uint32_t c = 0xFF000000u | rgb(w);
  const float s1 = o->scale.x, s2 = o->scale.y;
  l.billboard(&o->position, 0, 2 * s1, 2 * s1, c, 22, 2);
  l.billboard(&o->position, 0, s1, s1, 0xFFFFFFFF, 22, 2);
  // The two arms lie at 45 and 135 degrees and form a cross.
  l.billboard(&o->position, 0.7854f, s2, s1, c, 22, 2);
  l.billboard(&o->position, 2.3562f, s2, s1, c, 22, 2);
  l.billboard(&o->position, 2.3562f, o->rotation.x, o->rotation.x, static_cast<uint32_t>(w->halo) << 24 | rgb(w), 20,
              2);
}

}  // namespace

// Lets the next hit sound play at once, even if the frame counter has started again from a lower
// value.
void fx_surface_feedback_reset() {
  g_last_flags = -1;
  g_last_frame = 0;
}

void fx_spawn_surface_hit(float x, float y, float z, uint32_t flags) {
  fx_record("surface_hit", x, y, z, static_cast<float>(flags));
  fx_scope scope;
  display_object *o = fx_create(surface_update, nullptr, surface_draw, fx_list_effects);
  if (!o) return;
  fx_surface_work *w = fx_take_work<fx_surface_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  vec3 p{x, y, z};
  if (!(flags & 0x10000)) {
    const int f = l.frame_count();
    // The whole flags value is compared, so a different value plays at once. For the same value, a
    // sound on frame 100 silences 101 and 102, and 103 plays again.
    if (static_cast<int32_t>(flags) != g_last_flags || g_last_frame + 2 < f) {
      l.surface_sound(flags, &p);
      g_last_flags = static_cast<int32_t>(flags);
      g_last_frame = f;
    }
  }
  const int kind = static_cast<int>(flags & 0xFF);
  int type = hit_type_of(kind);
  if (kind == 21) {
    for (int i = 0; i < 4; i++) {
      const float lx = x + fx_frand_signed(0.16f);
      const float ly = y + 0.13f + fx_frand() * 0.07f;
      const float lz = z + fx_frand_signed(0.16f);
      fx_spawn_debris_plain(lx, ly, lz, 0);
    }
    type = 7;
  }
  if (type == 11 && l.stage_id() == 7) {
    if (!(flags & 0x20000)) {
      pose cam;
      gfx_get_active_camera_pose(&cam);
      const float above = cam.pos.y - p.y;
      // A camera level with the splash or below it leaves only the lift.
      if (above >= 0.3f) {
        // Slides the splash along the line to the camera as it rises, so it keeps its place on
        // screen. With the camera 3 above and 10 away in x, t is 0.1 and x moves by 1. Below 0.3,
        // t would pass 1 and overshoot the camera.
        const float t = 0.3f / above;
        p.x += t * (cam.pos.x - p.x);
        p.z += t * (cam.pos.z - p.z);
      }
    }
    p.y += 0.3f;
  }
  const surface_row &row = kRows[type];
  o->position = p;
  o->rotation.z = fx_frand() * 0.5239867f * 12;
  o->scale.x = row.size;
  // The halo is 2.6 times the flash: 0.7 gives 1.82.
  o->scale.y = row.size * 2.6f;
  o->bias = o->scale.y;
  o->frame = 0;
  o->type = type;
  w->hit_type = type;
  w->cells[0] = 12;
  w->cells[1] = 13;
  w->cells[2] = 22;
  w->halo = static_cast<uint8_t>(row.color >> 24);
  w->r = static_cast<uint8_t>(row.color >> 16);
  w->g = static_cast<uint8_t>(row.color >> 8);
  w->b = static_cast<uint8_t>(row.color);
  switch (type) {
    case 1: case 2: case 3: {
      const vec3 zero{0, 0, 0};
      fx_spawn_debris_burst(&p, &zero, 0);
      break;
    }
    case 5: case 6: case 10:
      o->model = l.find_model("CMN", "ZL_DONUTS");
      o->draw = column_draw;
      break;
    case 9:
      // From here surface_update never runs for this object, so star_update must set up its own
      // sizes.
      o->update = star_update;
      o->draw = star_draw;
      break;
    case 11: o->draw = water_draw; break;
    default: break;
  }
}
