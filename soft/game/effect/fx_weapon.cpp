// Weapons' effects: the muzzle flash with its fire card and puffs, the ejected shell casing, and
// the two-frame gunfire streak with its jitter.
#include "effect/fx_local.h"

#include "gfx/camera.h"
#include "gfx/m3d.h"
#include "platform/crt/rand.h"

#include <cmath>

namespace {

// Spawns and animates three short-lived weapon effects. A muzzle flash takes its look from a table
// row, lasts two frames, may add puffs and may go on to eject a casing behind the muzzle. The
// casing is a spinning object under gravity, shown as a model or a flat card by its distance at
// spawn. Gunfire keeps a copy of a joint matrix and builds new random ribbons around it on each
// draw. Its start angle and puff timing come from phase and counter functions shared by all
// gunfire objects.
enum class flash_draw : uint8_t { short_card, long_card, cannon };

// casing_distance is how far behind the muzzle the casing appears, and casing is an index into
// kCasing.
struct flash_row {
  uint32_t color;
  flash_draw draw;
  float size;
  int32_t cell;
  float casing_distance;
  int8_t casing;  // -1 none
};
constexpr flash_row kFlash[7] = {
    /*0*/ {0xA0FFBE00, flash_draw::short_card, 0.17f, 15, 0.7f, 0},
    /*1*/ {0xA0FFBE00, flash_draw::short_card, 0.18f, 15, 0.7f, 0},
    /*2*/ {0xA0FF3C00, flash_draw::long_card, 0.5f, 1, 1.5f, 3},
    /*3*/ {0xFFFFB400, flash_draw::cannon, 1.0f, 1, 0.7f, -1},
    /*4*/ {0xA0FFBE00, flash_draw::short_card, 0.35f, 15, 1.0f, 2},
    /*5*/ {0xA0FF3C00, flash_draw::long_card, 0.5f, 1, 0.7f, -1},
    /*6*/ {0xA0FF3C00, flash_draw::long_card, 3.5f, 1, 0.7f, 0},
};

// The half sizes are used by the flat card and model_scale by the model; motion and lifetime are
// common to both.
struct casing_row {
  int32_t cell;
  float half_height, half_width, speed;
  int32_t life_min, life_max;
  float model_scale;
};
constexpr casing_row kCasing[4] = {
    {2, 0.07f, 0.02f, 0.14f, 10, 15, 1.5f},
    {2, 0.07f, 0.02f, 0.14f, 12, 17, 1.5f},
    {2, 0.07f, 0.02f, 0.14f, 14, 20, 3.0f},
    {2, 0.07f, 0.02f, 0.14f, 16, 22, 2.7f},
};

// start and end are positions along the local z axis, and radius is the distance from that axis.
// The turns are applied on top of the joint matrix in the order x, y, z.
struct gunfire_row {
  float radius, start, end;
  float turn[3];
  uint32_t color;
};
constexpr gunfire_row kGunfire[8] = {
    {0.4f, -0.2f, 1.3f, {0, 1.5708f, 0}, 0xFFFF8010},       {0.4f, -0.2f, 1.3f, {-1.5708f, 0, 0}, 0xFFFF8010},
    {0.4f, -0.2f, 1.3f, {0, 0, 0}, 0xFFFF8010},            {1.15f, -0.7f, 0.7f, {-1.5708f, 0, 0}, 0xFFFF8010},
    {1.35f, -0.5f, 0.5f, {0, 0, 0}, 0xFF0050FF},           {1.8f, -0.5f, 0.5f, {0, 0, 0}, 0xFF0050FF},
    {3.0f, -0.8f, 0.8f, {-1.5708f, 0, 0}, 0xFFFF9010},     {1.35f, -0.5f, 0.5f, {0, 0, 0}, 0xFF0050FF},
};

// Muzzle flash -------------------------------------------------------------------------------
// The object keeps the card length in scale.x and the flash size in scale.y.

uint32_t flash_argb(const fx_flash_work *w) {
  return static_cast<uint32_t>(w->a) << 24 | static_cast<uint32_t>(w->r) << 16 | static_cast<uint32_t>(w->g) << 8 |
         w->b;
}

// Frame 0 leaves the flash as spawned, frame 1 shrinks and dims it, and the third call ends it. An
// alpha of 0xA0 goes from 160 to 144.
int32_t flash_update(display_object *o) {
  fx_flash_work *w = fx_work<fx_flash_work, 0>(o);
  if (!w || o->frame >= 2) return 1;
  if (o->frame == 1) {
    w->a = static_cast<uint8_t>(w->a > 16 ? w->a - 16 : 0);
    o->scale.x *= 0.65f;
    o->scale.y *= 0.65f;
  }
  o->frame++;
  return 0;
}

void flash_draw_fn(display_object *o) {
  const fx_flash_work *w = fx_work<fx_flash_work, 0>(o);
  if (!w || w->type < 0 || w->type > 6) return;
  const fx_links &l = fx_links_get();
  const flash_row &r = kFlash[w->type];
  const bool is_long = r.draw == flash_draw::long_card;
  const float card = o->scale.x, fs = o->scale.y;
  // The night glow uses only the alpha of the stored colour, on white, with its own cell and
  // larger factors.
  if (w->night) {
    const float h = fs * (is_long ? 2.4f : 2.0f);
    l.billboard(&o->position, 0, h, h, static_cast<uint32_t>(w->a) << 24 | 0xFFFFFF, 28, 2);
  } else {
    const float h = fs * (is_long ? 1.5f : 1.0f);
    l.billboard(&o->position, 0, h, h, flash_argb(w), 22, 2);
  }
  // Short cards are a single quad turned to the firing direction. The other kinds go on to draw
  // three billboards along that direction, each smaller than the one before.
  if (r.draw == flash_draw::short_card) {
    l.quad_rot(&o->position, &o->rotation, card, card, 0xEEFFFFFF, w->cell, 2);
    return;
  }
  const float pitch = o->rotation.x, yaw = o->rotation.y;
  // Unit forward vector from pitch and yaw. Zero angles give +z, and a positive pitch points down.
  const vec3 f{fx_sin(yaw) * fx_cos(pitch), -fx_sin(pitch), fx_cos(yaw) * fx_cos(pitch)};
  // The spacing uses the row size, not the shrinking scale, so the cards stay in place on frame 1.
  // A long card of size 0.5 has its outer cards at 0.315 and 0.525; the cannon uses fixed
  // distances.
  const float c = r.size * 2.1f;
  const float d1 = is_long ? 0.3f * c : 0.8f, d2 = is_long ? 0.5f * c : 1.3f;
  const vec3 p1{o->position.x + d1 * f.x, o->position.y + d1 * f.y, o->position.z + d1 * f.z};
  const vec3 p2{o->position.x + d2 * f.x, o->position.y + d2 * f.y, o->position.z + d2 * f.z};
  l.billboard(&o->position, o->rotation.z, card, card, 0xEEFFFFFF, w->cell, 2);
  l.billboard(&p1, o->rotation.z, card * 0.65f, card * 0.65f, 0xEEFFFFFF, w->cell, 2);
  l.billboard(&p2, o->rotation.z, card * 0.52f, card * 0.52f, 0xEEFFFFFF, w->cell, 2);
}

// Types 4 and 6 leave no puff. The cannon scatters five within 1 unit on each axis and puts a
// larger one at the muzzle.
void flash_puffs(const vec3 *p, int type) {
  switch (type) {
    case 0: case 1: fx_spawn_puff(p->x, p->y, p->z, 0, 0, 0, 1, 5); break;
    case 2: fx_spawn_puff(p->x, p->y, p->z, 0, 0, 0, 1, 6); break;
    case 3:
      for (int i = 0; i < 5; i++)
        fx_spawn_puff(p->x + fx_frand_signed(1), p->y + fx_frand_signed(1), p->z + fx_frand_signed(1), 0, 0, 0, 2, 5);
      fx_spawn_puff(p->x, p->y, p->z, 0, 0, 0, 3, 6);
      break;
    case 5: fx_spawn_puff(p->x, p->y, p->z, 0, 0, 0, 1, 16); break;
    default: break;
  }
}

// Casing -------------------------------------------------------------------------------------

int32_t casing_update(display_object *o) {
  fx_casing_work *w = fx_work<fx_casing_work, 0>(o);
  if (!w) return 1;
  o->position.x += w->vel.x;
  o->position.y += w->vel.y;
  o->position.z += w->vel.z;
  w->vel.x *= 0.97f;
  w->vel.z *= 0.97f;
  w->vel.y -= 0.022f;
  o->rotation.x += w->spin.x;
  o->rotation.y += w->spin.y;
  o->rotation.z += w->spin.z;
  // The frame is tested before it is counted, so a life of 10 allows 11 updates and ends on the
  // 12th.
  if (o->frame > w->life) return 1;
  o->frame++;
  return 0;
}

void casing_quad_draw(display_object *o) {
  if (o->type < 0 || o->type > 3) return;
  const casing_row &r = kCasing[o->type];
  fx_links_get().quad_rot(&o->position, &o->rotation, r.half_height, r.half_width, 0xFFFFFFFF, r.cell, 6);
}

// Gunfire ------------------------------------------------------------------------------------
// The object keeps its life counter in the colour field and the type-7 glow this frame's update
// added in scale (x half size, y 1 when added).

int32_t gunfire_update(display_object *o) {
  fx_scope scope;
  // Cleared on each update, so the draw shows the first glow only if the type 7 branch below has
  // just set it.
  o->scale.y = 0;
  // The counter starts at 0, so two updates do their work and the third ends the object.
  if (o->color > 1) return 1;
  o->color++;
  const int type = o->type;
  const pose joint{o->position, o->rotation};
  // Puffs appear only on even values of the shared counter, whichever object is being updated.
  if ((type == 4 || type == 7 || type == 5) && fx_gunfire_counter() % 2 == 0) {
    const float scale = type == 5 ? 0.7f : 0.6f;
    const float left_pitch = type == 5 ? joint.rot.x + 1 : joint.rot.x - 1;
    const float right_pitch = joint.rot.x - 1;
    // One puff goes to each side, 90 degrees of yaw off the joint's heading.
    const m3d_angles sides[2] = {{left_pitch, joint.rot.y - fx_pi / 2, 0}, {right_pitch, joint.rot.y + fx_pi / 2, 0}};
    for (const m3d_angles &a : sides) {
      vec3 d;
      m3d_angles_to_dir(&a, &d);
      fx_spawn_puff(joint.pos.x, joint.pos.y, joint.pos.z, 0.1f * d.x, 0.1f * d.y, 0.1f * d.z, scale, 0);
    }
    if (type != 5) {
      const vec3 rot{joint.rot.x - 1, joint.rot.y - fx_pi / 2, fx_frand() * 5 * fx_pi};
      fx_spawn_streak(&o->position, &rot, 1.0f, 6);
    }
  }
  if (type == 7) {
    o->scale.x = 2 + fx_frand() * 0.7f;
    o->scale.y = 1;
    fx_spawn_ground_dust(&o->position, 3, 2);
  }
  // Each live gunfire object steps the shared phase once per update, which moves the start angle
  // of the ribbons drawn next.
  fx_gunfire_phase_step();
  return 0;
}

// The double remainder maps negative phases into 0 to 3 as well. Only the alpha changes: phase 3
// with step 0x08000000 gives 0xB800001E, so the sum cannot overflow.
uint32_t glow_color(int phase, uint32_t step) {
  return 0xA000001Eu + static_cast<uint32_t>((phase % 4 + 4) % 4) * step;
}

// Draws a jagged chain of ribbons around the row's axis. Shape, length and widths use fresh random
// numbers, so two draws of the same frame differ.
void gunfire_draw(display_object *o) {
  if (o->type < 0 || o->type > 7) return;
  const fx_links &l = fx_links_get();
  const gunfire_row &r = kGunfire[o->type];
  if (o->scale.y != 0) l.billboard(&o->position, 0, o->scale.x, o->scale.x, glow_color(o->frame, 0x08000000), 22, 6);
  matrix44 m = o->world;
  g_math.rotate_x(&m, r.turn[0]);
  g_math.rotate_y(&m, r.turn[1]);
  g_math.rotate_z(&m, r.turn[2]);
  float w = 0.2f, z = r.start;
  const float dz = (r.end - r.start) / 8;
  // The product of sines and cosines lies within -1 to 1, so the start angle stays within one full
  // turn either way.
  float a = fx_two_pi * fx_cos(fx_gunfire_phase(0)) * fx_cos(fx_gunfire_phase(1)) * fx_sin(fx_gunfire_phase(2)) *
            fx_sin(fx_gunfire_phase(3)) * fx_sin(fx_gunfire_phase(4));
  // The first point lies at the full radius. Later ones are scaled by w, which starts at 0.2, so
  // the chain jumps in towards the axis.
  vec3 p{r.radius * fx_cos(a), r.radius * fx_sin(a), z};
  g_math.transform1(&m, &p);
  float wp = 0.08f + fx_frand() * 0.2f;
  const int first = 1 + fx_rand_mod(4);
  const int last = 4 + fx_rand_mod(12);
  // The segment count varies from none, when both ends are 4, to seven, when i runs from 1 to 13.
  for (int i = first; i < last; i += 2) {
    a += fx_frand() - 0.5f;
    z += dz;
    vec3 q{w * r.radius * fx_cos(a), w * r.radius * fx_sin(a), z};
    g_math.transform1(&m, &q);
    const float wq = 0.08f + fx_frand() * 0.2f;
    const vec3 pts[2] = {p, q};
    const float widths[2] = {wp, wq};
    const uint32_t colored[2] = {r.color, r.color}, white[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    // The white ribbon goes over the coloured one with the same points and widths.
    l.ribbon(2, pts, widths, colored, 29, 2);
    l.ribbon(2, pts, widths, white, 29, 2);
    // The chain opens and then closes: w goes 0.2, 0.48, 1.152 and holds there until i passes 8,
    // after which it shrinks by 0.7 a segment.
    if (i > 8) w *= 0.7f;
    else if (w < 1) w *= 2.4f;
    // About 1 segment in 32 gets a spark at its starting point, a coloured card with a smaller
    // white core.
    if (fx_rand_mod(32) == 0) {
      const float s = 0.06f + fx_frand() * 0.24f;
      l.billboard(&p, 0, s, s, r.color, 22, 2);
      l.billboard(&p, 0, 0.4f * s, 0.4f * s, 0xFFFFFFFF, 22, 2);
    }
    // The end point and width start the next segment, which keeps the chain unbroken.
    p = q;
    wp = wq;
  }
  if (o->type == 7) {
    const float s = 2 + fx_frand() * 0.4f;
    l.billboard(&o->position, 0, s, s, glow_color(o->frame, 0x04000000), 22, 6);
  }
}

}  // namespace

// Creates the flash, then its puffs, then the casing. An invalid argument or a failed object
// creation gives none of the three.
void fx_spawn_muzzle_flash(const vec3 *pos, const vec3 *dir, int type) {
  fx_record("muzzle_flash", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos || !dir || type < 0 || type > 6) {
    fx_bad_argument("muzzle flash");
    return;
  }
  const flash_row &r = kFlash[type];
  display_object *o = fx_create(flash_update, nullptr, flash_draw_fn, fx_list_effects);
  if (!o) return;
  fx_flash_work *w = fx_take_work<fx_flash_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  o->position = *pos;
  m3d_angles ang;
  m3d_vec_to_angles(dir, &ang);
  // The roll is random so that repeated shots do not show the same card.
  o->rotation = {ang.pitch, ang.yaw, fx_frand() * fx_two_pi};
  w->type = type;
  w->cell = r.cell;
  w->night = l.scene_mode_flag() ? 1 : 0;
  uint32_t color = r.color;
  // At night the card is twice as large, the glow three times, and the tint is grey with the row's
  // alpha kept. Type 0 has a glow size of 1.53 instead of 0.51.
  if (w->night) {
    ground_hit g{};
    w->ground = l.ground_probe(pos->x, pos->y, pos->z, o, &g) ? g.height : 0.0f;
    o->scale.x = (0.85f + fx_frand() * 0.3f) * r.size * 2;
    o->scale.y = r.size * 9;
    color = (r.color & 0xFF000000u) | 0x808080u;
  } else {
    o->scale.x = (0.85f + fx_frand() * 0.3f) * r.size;
    o->scale.y = r.size * 3;
  }
  w->a = static_cast<uint8_t>(color >> 24);
  w->r = static_cast<uint8_t>(color >> 16);
  w->g = static_cast<uint8_t>(color >> 8);
  w->b = static_cast<uint8_t>(color);
  o->bias = o->scale.y;
  o->frame = 0;
  o->type = type;
  flash_puffs(pos, type);
  // Only the casing is skipped here; the flash and its puffs already exist.
  if (r.casing < 0) return;
  vec3 back{-dir->x, -dir->y, -dir->z};
  const float len = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
  if (!(len > 0)) return;  // no direction: no casing
  // Divides by the length so the distance does not depend on how long dir is. With dir (0, 0, 2)
  // and a distance of 0.7, k is 0.35 and the casing starts 0.7 behind.
  const float k = r.casing_distance / len;
  const vec3 at{pos->x + back.x * k, pos->y + back.y * k, pos->z + back.z * k};
  fx_spawn_casing(&at, dir, 0, r.casing);
}

// Throws one casing sideways from the firing direction. The unnamed third argument has no effect.
void fx_spawn_casing(const vec3 *pos, const vec3 *dir, int, int type) {
  fx_record("casing", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos || !dir || type < 0 || type > 3) {
    fx_bad_argument("casing");
    return;
  }
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const float dx = pos->x - cam.pos.x, dy = pos->y - cam.pos.y, dz = pos->z - cam.pos.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Beyond 25 units no casing is made. The negated test also rejects a distance that is not a
  // number.
  if (!(d2 <= 625.0f)) return;
  // Under 10 units the casing is a model, from 10 to 25 a flat card. The choice is made once and
  // holds even if the camera moves closer.
  const bool model = d2 < 100.0f;
  display_object *o = fx_create(casing_update, nullptr, model ? fx_draw_model_object : casing_quad_draw);
  if (!o) return;
  fx_casing_work *w = fx_take_work<fx_casing_work, 0>(o);
  if (!w) return;
  const casing_row &r = kCasing[type];
  o->position = *pos;
  m3d_angles ang;
  m3d_vec_to_angles(dir, &ang);
  o->rotation = {ang.pitch, ang.yaw, ang.roll};
  // A quarter turn from the heading: yaw 0 throws the casing towards -x at the row's speed.
  const float side = ang.yaw - fx_pi / 2;
  w->vel = {fx_sin(side) * r.speed, 0.02f + fx_frand() * 0.03f, fx_cos(side) * r.speed};
  w->spin.x = fx_frand_signed(0.1f);
  w->spin.y = fx_frand_signed(0.1f);
  w->spin.z = fx_frand_signed(0.1f);
  w->life = fx_rand_between(r.life_min, r.life_max);
  o->type = type;
  o->frame = 0;
  if (model) {
    o->model = fx_links_get().find_model("CMN", "ZL_YAKKYOU");
    o->scale = {r.model_scale, r.model_scale, r.model_scale};
  }
}

void fx_spawn_gunfire(const matrix44 *joint, int phase, int type) {
  fx_record("gunfire", static_cast<float>(phase), static_cast<float>(type));
  fx_scope scope;
  if (!joint || type < 0 || type > 7) {
    fx_bad_argument("gunfire");
    return;
  }
  display_object *o = fx_create(gunfire_update, nullptr, gunfire_draw);
  if (!o) return;
  // The matrix is copied, so the effect stays where it was fired even if the joint moves on.
  o->world = *joint;
  o->position = {joint->m[3][0], joint->m[3][1], joint->m[3][2]};
  // The angles serve the puffs and streak in the update, while the draw works from the matrix.
  g_math.euler_zxy(&o->rotation, joint);
  // The caller's phase is stored in the frame field and is not counted up; it only selects the
  // glow's alpha.
  o->frame = phase;
  o->type = type;
  // This field is the life counter, not a colour, and must start at 0 for the object to get its
  // two updates.
  o->color = 0;
  o->flags &= ~dobj_frustum_test;
}
