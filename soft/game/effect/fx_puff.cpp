// Particle puffs: camera-facing, spinning, growing and fading quads drifting with the wind, in 28
// types; row 21 draws a trail along its spawn velocity.
#include "effect/fx_local.h"

#include <cmath>

namespace {

// Spawning copies one table row, randomised, into a display object and its work block, and
// callbacks take over from there. The ordinary puff's update fades it first and then moves, spins
// and grows it, while its draw submits one quad from the same state. Row 21 swaps in a second
// update and draw pair that leave the position alone and derive the quads from the frame count.
// The smoke entry point only remaps types and picks a random scale before calling the general
// spawn.
struct puff_row {
  uint32_t color;
  int32_t fade;
  float size, growth, rise, jitter;
  int32_t cell;
  float spin;
};

constexpr puff_row kRows[28] = {
    /*0*/ {0xC0E0E0E0, 13, 0.3f, 0.035f, 0.01f, 0.006f, 16, 0.01f},
    /*1*/ {0xFF101010, 12, 0.2f, 0.026f, 0.008f, 0.006f, 16, 0.01f},
    /*2*/ {0xC0707070, 12, 0.3f, 0.035f, 0.01f, 0.006f, 16, 0.01f},
    /*3*/ {0xFAAEA981, 13, 0.39f, 0.017f, 0.01f, 0.006f, 16, 0.01f},
    /*4*/ {0xFA867244, 16, 0.3f, 0.035f, 0.01f, 0.006f, 16, 0.013f},
    /*5*/ {0xBEE0E0F9, 9, 0.2f, 0.004f, 0.0061f, 0.006f, 16, 0.01f},
    /*6*/ {0xC0E0E0F9, 3, 0.4f, 0.008f, 0.0061f, 0.006f, 16, 0.01f},
    /*7*/ {0xC0D0D0D0, 7, 0.1f, 0.01f, 0.036f, 0.01f, 16, 0.012f},
    /*8*/ {0xE6030000, 5, 1.6f, 0.01f, 0.14f, 0.01f, 23, 0.02f},
    /*9*/ {0xC8161010, 4, 0.4f, 0.01f, 0.07f, 0.02f, 23, 0.021f},
    /*10*/ {0xFA161010, 3, 1.3f, 0.01f, 0.23f, 0.01f, 23, 0.034f},
    /*11*/ {0xFA161010, 9, 1.3f, 0.01f, 0.23f, 0.01f, 23, 0.034f},
    /*12*/ {0xC8030000, 5, 1.6f, 0.01f, 0.14f, 0.01f, 16, 0.02f},
    /*13*/ {0xBE161010, 4, 0.4f, 0.01f, 0.07f, 0.02f, 16, 0.021f},
    /*14*/ {0xFA161010, 2, 1.3f, 0.01f, 0.23f, 0.01f, 16, 0.034f},
    /*15*/ {0xFA161010, 9, 1.3f, 0.01f, 0.23f, 0.01f, 16, 0.034f},
    /*16*/ {0xFACCC2BE, 10, 0.39f, 0.025f, 0.01f, 0.007f, 16, 0.04f},
    /*17*/ {0xFAAEA981, 24, 0.39f, 0.025f, 0.01f, 0.007f, 16, 0.04f},
    /*18*/ {0xFFE8F1FB, 16, 0.3f, 0.012f, 0.002f, 0.001f, 16, 0.04f},
    /*19*/ {0xFA0A0000, 20, 0.16f, 0.012f, 0.06f, 0.007f, 16, 0.04f},
    /*20*/ {0xFA0A0000, 12, 0.16f, 0.012f, 0.06f, 0.007f, 16, 0.04f},
    /*21*/ {0xFFB0B0B0, 15, 1.0f, 0.012f, -0.01f, 0.006f, 16, 0.04f},
    /*22*/ {0xF0B0B0B0, 7, 1.0f, 0.012f, -0.02f, 0.006f, 16, 0.04f},
    /*23*/ {0xFACCC2BE, 10, 0.39f, 0.025f, 0.01f, 0.007f, 23, 0.04f},
    /*24*/ {0xFA000000, 10, 0.16f, 0, 0, 0, 23, 0.04f},
    /*25*/ {0xFA867244, 24, 0.39f, 0.025f, 0.01f, 0.007f, 23, 0.04f},
    /*26*/ {0xFAAEA981, 24, 0.39f, 0.025f, 0.01f, 0.007f, 23, 0.04f},
    /*27*/ {0xFFE8F1FB, 20, 0.39f, 0.025f, 0.01f, 0.007f, 23, 0.04f},
};

// The object keeps the drift in its rotation and size, spin speed and spin angle in its scale.
float &size_of(display_object *o) { return o->scale.x; }
float &spin_speed(display_object *o) { return o->scale.y; }
float &spin_angle(display_object *o) { return o->scale.z; }

// Reverses the unpacking done at spawn, so the fading alpha in the work block reaches the draw
// without touching the colour bytes.
uint32_t argb(const fx_puff_work *w) {
  return static_cast<uint32_t>(w->a) << 24 | static_cast<uint32_t>(w->r) << 16 | static_cast<uint32_t>(w->g) << 8 |
         w->b;
}

// Steps 1-3 of the normal update without the move; 1 when the puff ended.
int age(display_object *o, fx_puff_work *w, bool moves) {
  // With neither drawn flag set the puff ends here, before any fade or movement.
  if (!(o->flags & (dobj_drawn_s0 | dobj_drawn_s1))) return 1;
  w->a = static_cast<uint8_t>(w->a - w->fade);
  // The cutoff sits above the fade step, so a surviving alpha is large enough that the next 8-bit
  // subtraction cannot wrap. Row 0 with a fade of 13 goes from 192 down to 23 after 13 updates,
  // and the 14th leaves 10, below the limit of 19, and ends it.
  if (w->fade + 6 >= w->a) return 1;
  if (moves) {
    // The wind drift in the rotation and the puff's own velocity are summed per update; neither is
    // damped.
    o->position.x += o->rotation.x + w->vel.x;
    o->position.y += o->rotation.y + w->vel.y;
    o->position.z += o->rotation.z + w->vel.z;
  }
  spin_angle(o) += spin_speed(o);
  size_of(o) += w->growth;
  o->frame++;
  // A backstop on age: even a fade of 2 from alpha 250 runs out after 121 updates.
  return o->frame > 300 ? 1 : 0;
}

int32_t puff_update(display_object *o) {
  fx_puff_work *w = fx_work<fx_puff_work, 0>(o);
  return w ? age(o, w, true) : 1;
}
int32_t trail_update(display_object *o) {
  fx_puff_work *w = fx_work<fx_puff_work, 0>(o);
  return w ? age(o, w, false) : 1;
}

void puff_draw(display_object *o) {
  const fx_puff_work *w = fx_work<fx_puff_work, 0>(o);
  if (!w) return;
  fx_links_get().billboard(&o->position, spin_angle(o), size_of(o), size_of(o), argb(w), w->cell, 6);
}

void trail_draw(display_object *o) {
  const fx_puff_work *w = fx_work<fx_puff_work, 0>(o);
  if (!w) return;
  // For the trail the colour field is a quad count from 1 to 3 set at spawn, not a colour.
  const int c = static_cast<int>(o->color);
  const float n = static_cast<float>(o->frame);
  const vec3 step{w->vel.x + o->rotation.x, w->vel.y + o->rotation.y, w->vel.z + o->rotation.z};
  for (int i = 1; i <= c && i <= 3; i++) {
    // The spacing grows with age: at frame 10 the quads lie 3, 6 and 9 steps from the spawn point.
    // This is why the trail's update must not move the position as well.
    const float k = n * 0.3f * i;
    const vec3 at{o->position.x + k * step.x, o->position.y + k * step.y, o->position.z + k * step.z};
    fx_links_get().billboard(&at, spin_angle(o), size_of(o), size_of(o), argb(w), w->cell, 6);
  }
}

}  // namespace

void fx_spawn_puff(float x, float y, float z, float vx, float vy, float vz, float scale, int type) {
  fx_record("puff", x, y, z, static_cast<float>(type));
  fx_scope scope;
  // Only the low byte picks the row; higher bits are options, so 0x10005 is row 5 without wind.
  const int index = type & 0xFF;
  if (index >= 28) {
    fx_bad_argument("puff type");
    return;
  }
  const bool trail = index == 21;
  // Update and draw have to be chosen as a pair, because the trail draw applies the motion that
  // its update leaves out.
  display_object *o = trail ? fx_create(trail_update, nullptr, trail_draw) : fx_create(puff_update, nullptr, puff_draw);
  if (!o) return;
  fx_puff_work *w = fx_take_work<fx_puff_work, 0>(o);
  if (!w) return;
  const puff_row &r = kRows[index];
  o->position = {x, y, z};
  // A random draw of 0 gives three quarters of the row's size and a draw of 1 the full size, times
  // the caller's scale.
  size_of(o) = (0.75f + fx_frand() * 0.25f) * r.size * scale;
  o->bias = size_of(o);
  spin_angle(o) = fx_frand() * fx_pi;
  spin_speed(o) = fx_frand_range(-r.spin, r.spin);
  w->vel.x = fx_frand_signed(r.jitter) + vx;
  // Rows 21 and 22 have a negative rise, so without an upward vy they sink.
  w->vel.y = (0.75f + fx_frand() * 0.25f) * r.rise + vy;
  w->vel.z = fx_frand_signed(r.jitter) + vz;
  w->row = index;
  w->a = static_cast<uint8_t>(r.color >> 24);
  w->r = static_cast<uint8_t>(r.color >> 16);
  w->g = static_cast<uint8_t>(r.color >> 8);
  w->b = static_cast<uint8_t>(r.color);
  w->fade = r.fade + fx_rand_mod(2);
  w->growth = scale * (0.75f + fx_frand() * 0.45f) * r.growth;
  w->cell = r.cell + fx_rand_mod(3);
  // Cleared before the wind is fetched, so that bit 0x10000 leaves a drift of exactly zero.
  o->rotation = {0, 0, 0};
  if (!(type & 0x10000)) fx_get_wind(&o->rotation);
  o->frame = 0;
  o->type = type;
  if (trail) {
    const float speed = std::fabs(vx) + std::fabs(vy) + std::fabs(vz);
    // Counts the caller's velocity only, not the jitter: a sum of 0.02 gives two quads.
    o->color = speed < 0.01f ? 1 : (speed < 0.04f ? 2 : 3);
  }
}

void fx_spawn_smoke_puff(const vec3 *pos, const vec3 *vel, int type, int) {
  fx_record("smoke_puff", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("smoke puff without a point");
    return;
  }
  // Compares the whole value, option bits included, so 0x10000 is passed on unchanged while a
  // plain 0 becomes 16.
  const int mapped = (type == 0 || type == 2) ? 16 : (type == 1 ? 4 : type);
  const vec3 v = vel ? *vel : vec3{0, 0, 0};
  fx_spawn_puff(pos->x, pos->y - 0.2f, pos->z, v.x, v.y, v.z, 0.8f + fx_frand() * 1.8f, mapped);
}
