// Debris pieces: leaves, chips, drops, flakes and small models that fly, spin, bounce and end
// after their life or below the ground.
#include "effect/fx_local.h"

#include <cmath>

namespace {

enum class debris_update : uint8_t { flutter, ballistic, bounce_smoke, bounce, tumble, tumble_rest };
enum class debris_draw : uint8_t { oriented_quad, billboard, model };

// One kind of debris. The h range feeds the x and z velocity and the v range y; damping slows x
// and z, while gravity is added to y. Lifetimes count updates.
struct debris_row {
  uint32_t color;
  int32_t life_min, life_max;
  float h_min, h_max, v_min, v_max;
  float size_x, size_y, size_z;
  // Smallest share of the size a piece may get: 0.8 gives a random factor from 0.8 to 1, drawn
  // separately per axis.
  float spread;
  int32_t cell;
  float damping, gravity;
  debris_update update;
  debris_draw draw;
};

// Indexed by type. ballistic also tests for types 3, 5 and 6 and bounce for type 4, so moving rows
// means changing those tests too.
constexpr debris_row kRows[10] = {
    /*0*/ {0xFF45592B, 30, 50, -0.01f, 0.01f, -0.03f, -0.01f, 0.04f, 0.06f, 0, 0.8f, 13, 0.2f, 0,
           debris_update::flutter, debris_draw::oriented_quad},
    /*1*/ {0xFFCEC497, 14, 20, -0.1f, 0.1f, 0.1f, 0.3f, 0.16f, 0.16f, 0, 0.8f, 35, 0.98f, -0.02f,
           debris_update::ballistic, debris_draw::billboard},
    /*2*/ {0xFF756151, 10, 15, -0.1f, 0.1f, 0.1f, 0.3f, 0.18f, 0.18f, 0, 0.8f, 35, 0.98f, -0.02f,
           debris_update::ballistic, debris_draw::billboard},
    /*3*/ {0xFFF9FBFD, 12, 17, -0.1f, 0.1f, 0.1f, 0.3f, 0.14f, 0.14f, 0, 0.8f, 35, 0.98f, -0.02f,
           debris_update::ballistic, debris_draw::billboard},
    /*4*/ {0xFFFFFFFF, 60, 75, -0.26f, 0.26f, 0.3f, 0.7f, 1, 1, 1, 0.8f, 14, 0.98f, -0.03f,
           debris_update::bounce_smoke, debris_draw::model},
    /*5*/ {0x8CFF968F, 20, 35, -0.1f, 0.1f, 0.03f, 0.1f, 0.9f, 0.9f, 0, 0.8f, 17, 0.98f, -0.01f,
           debris_update::ballistic, debris_draw::billboard},
    /*6*/ {0xFFF9FBFD, 15, 23, -0.04f, 0.04f, 0.06f, 0.1f, 1.11f, 1.11f, 0, 0.8f, 14, 0.98f, -0.02f,
           debris_update::ballistic, debris_draw::billboard},
    /*7*/ {0xFFFFFFFF, 50, 60, -0.26f, 0.26f, 0.3f, 0.7f, 1, 1, 1, 0.8f, 14, 0.98f, -0.03f,
           debris_update::tumble, debris_draw::model},
    /*8*/ {0xFFFFFFFF, 20, 30, -0.26f, 0.26f, 0.3f, 0.7f, 1, 1, 1, 0.8f, 14, 0.98f, -0.03f,
           debris_update::bounce, debris_draw::model},
    /*9*/ {0xFFFFFFFF, 50, 60, -0.26f, 0.26f, 0.3f, 0.7f, 1, 1, 1, 0.8f, 14, 0.96f, -0.03f,
           debris_update::tumble_rest, debris_draw::model},
};

uint8_t alpha_of(const display_object *o) { return static_cast<uint8_t>(o->color >> 24); }
// Negative values become 0, but there is no upper limit: a value above 255 would lose its high
// bits in the shift.
void set_alpha(display_object *o, int a) {
  o->color = (o->color & 0x00FFFFFFu) | static_cast<uint32_t>(a < 0 ? 0 : a) << 24;
}

// Moves with the velocity of this frame first and changes it afterwards, so gravity and damping
// show from the next frame.
void move(display_object *o, fx_debris_work *w, const debris_row &r) {
  o->position.x += w->vel.x;
  o->position.y += w->vel.y;
  o->position.z += w->vel.z;
  w->vel.x *= r.damping;
  w->vel.z *= r.damping;
  w->vel.y += r.gravity;
}

// The two spins from a velocity: its climb and its heading, each times the speed and a factor.
void spins_from(fx_debris_work *w, const vec3 &v, float f1, float f2) {
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  w->spin1 = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)) * speed * f1;
  // This angle sets y against x and ignores z. A zero velocity makes both spins 0.
  w->spin2 = std::atan2(v.y, v.x) * speed * f2;
}

// Plain flight; types 3, 5 and 6 also fade, each at its own rate.
int ballistic(display_object *o, fx_debris_work *w, const debris_row &r) {
  move(o, w, r);
  switch (o->type) {
    case 3:
      if (alpha_of(o) < 24) return 1;
      set_alpha(o, alpha_of(o) - 12);
      break;
    case 6:
      if (alpha_of(o) < 22) return 1;
      set_alpha(o, alpha_of(o) - 11);
      break;
    case 5:
      // Type 5 fades in the second half of its life: with a life of 20 it starts at frame 11, and
      // alpha 140 falls by 16 to 12 at frame 18, which ends the piece.
      if (o->frame > w->life / 2) {
        set_alpha(o, alpha_of(o) - 0x10);
        if (alpha_of(o) < 0x10) return 1;
      }
      break;
    default: break;
  }
  // For pieces that are not models the ground is the spawn height, so they end 1 unit below where
  // they started.
  return o->position.y < w->ground - 1 ? 1 : 0;
}

int bounce(display_object *o, fx_debris_work *w, const debris_row &r) {
  // Corrected before the move, so the rebound counts in this frame: a fall of -0.5 becomes 0.15,
  // the piece rises by that and gravity of -0.03 leaves 0.12.
  if (o->position.y <= w->ground) {
    o->position.y = w->ground;
    w->vel.y *= -0.3f;
  }
  move(o, w, r);
  o->rotation.x += 0.14f;
  o->rotation.y += 0.12f;
  o->rotation.z += 0.09f;
  // Type 4 trails smoke for its first 50 frames, alternating between two puff kinds.
  if (o->type == 4 && o->frame < 50)
    fx_spawn_puff(o->position.x + fx_frand_signed(0.035f), o->position.y + fx_frand_signed(0.035f),
                  o->position.z + fx_frand_signed(0.035f), 0, 0, 0, 1.0f + fx_frand() * 0.3f, o->frame % 2);
  return 0;
}

int tumble(display_object *o, fx_debris_work *w, const debris_row &r, bool rest) {
  // Replaces the random rotation and spins from the spawn, so that the tumbling follows the actual
  // velocity.
  if (o->frame == 0) {
    o->rotation = {0, 0, 0};
    spins_from(w, w->vel, rest ? -0.4f : 0.25f, rest ? 0.4f : 0.25f);
  }
  const float c = fx_cos(o->rotation.z) * fx_cos(o->rotation.x);
  // Height of the centre above the ground, depending on the tilt: 0.15 to 1.15 for resting pieces,
  // 0.5 to 2 for the others.
  const float h = rest ? std::fabs(c) + 0.15f : std::fabs(c * 1.5f) + 0.5f;
  if (o->position.y <= w->ground + h) {
    if (rest && o->frame > 16) {
      // At rest: it neither moves nor turns any more.
      o->position.y = w->ground + h;
      // Repeated each frame while at rest, because move below adds gravity to the velocity again.
      w->vel = {0, 0, 0};
      w->spin1 = w->spin2 = 0;
    } else {
      if (rest) {
        w->vel.y *= 0.4f;
        // Spins are taken while the velocity still points down; the flip to an upward one comes
        // after.
        spins_from(w, {w->vel.x, w->vel.y + 0.2f, w->vel.z}, -0.2f, 0.2f);
      } else {
        w->vel.y *= 0.5f;
        spins_from(w, w->vel, 0.1f, 0.1f);
      }
      o->position.y = w->ground + h;
      w->vel.y = -w->vel.y;
      fx_spawn_puff(o->position.x, w->ground + 0.23f, o->position.z, 0, 0, 0, 2.0f, 17);
    }
  }
  move(o, w, r);
  o->rotation.x = fx_wrap_2pi(o->rotation.x + w->spin1);
  o->rotation.z = fx_wrap_2pi(o->rotation.z + w->spin2);
  return 0;
}

int flutter(display_object *o, fx_debris_work *w) {
  // Steps 1024 table entries per frame and starts over after 64 frames; the double remainder keeps
  // the index from going negative.
  const float s = vec_get_sin_table()[((o->frame % 64 + 64) % 64) * 1024];
  o->position.x += w->vel.x * s;
  // The absolute value keeps the vertical motion in one direction while x and z swing back and
  // forth.
  o->position.y += w->drift + w->vel.y * std::fabs(s);
  o->position.z += w->vel.z * s;
  o->rotation.x += 0.1f;
  o->rotation.y += 0.23f;
  return 0;
}

int32_t debris_update_fn(display_object *o) {
  fx_scope scope;
  fx_debris_work *w = fx_work<fx_debris_work, 0>(o);
  // Type is checked again because it indexes kRows.
  if (!w || o->type < 0 || o->type > 9) return 1;
  const debris_row &r = kRows[o->type];
  int ended = 0;
  switch (r.update) {
    case debris_update::flutter: ended = flutter(o, w); break;
    case debris_update::ballistic: ended = ballistic(o, w, r); break;
    case debris_update::bounce_smoke:
    case debris_update::bounce: ended = bounce(o, w, r); break;
    case debris_update::tumble: ended = tumble(o, w, r, false); break;
    case debris_update::tumble_rest: ended = tumble(o, w, r, true); break;
  }
  // The mode's step runs before the lifetime test, so a piece still moves in the update that ends
  // it.
  if (ended || o->frame > w->life) return 1;
  o->frame++;
  return 0;
}

// For quads and billboards the object's model field holds the sprite cell.
void draw_oriented(display_object *o) {
  fx_links_get().quad_rot(&o->position, &o->rotation, o->scale.x, o->scale.y, o->color,
                          static_cast<int>(o->model), 6);
}
void draw_billboard(display_object *o) {
  fx_links_get().billboard(&o->position, o->rotation.z, o->scale.x, o->scale.y, o->color,
                           static_cast<int>(o->model), 6);
}

}  // namespace

// Picks the row, then lets a given model or velocity replace the row's own; -1 and null ask for
// the defaults.
void fx_spawn_debris(float x, float y, float z, const vec3 *vel, int model, int type) {
  fx_record("debris", x, y, z, static_cast<float>(type));
  fx_scope scope;
  if (type < 0 || type > 9) {
    fx_bad_argument("debris type");
    return;
  }
  const debris_row &r = kRows[type];
  dlist_draw_fn draw = r.draw == debris_draw::oriented_quad ? draw_oriented
                       : r.draw == debris_draw::billboard   ? draw_billboard
                                                            : fx_draw_model_object;
  display_object *o = fx_create(debris_update_fn, nullptr, draw);
  if (!o) return;
  fx_debris_work *w = fx_take_work<fx_debris_work, 0>(o);
  if (!w) return;
  o->position = {x, y, z};
  w->ground = y;
  o->rotation.x = fx_frand() * fx_two_pi;
  o->rotation.y = fx_frand() * fx_two_pi;
  o->rotation.z = fx_frand() * fx_two_pi;
  o->scale = {r.size_x, r.size_y, r.size_z};
  if (r.spread != 1.0f) {
    o->scale.x *= r.spread + fx_frand() * (1 - r.spread);
    o->scale.y *= r.spread + fx_frand() * (1 - r.spread);
    o->scale.z *= r.spread + fx_frand() * (1 - r.spread);
  }
  o->type = type;
  // A model piece without a model draws nothing.
  if (model != -1) o->model = static_cast<model_handle>(model);
  else o->model = r.draw == debris_draw::model ? mdl_no_model : static_cast<model_handle>(r.cell);
  o->color = r.color;
  o->frame = 0;
  if (vel) {
    w->vel = *vel;
  } else {
    w->vel.x = fx_frand_range(r.h_min, r.h_max);
    w->vel.y = fx_frand_range(r.v_min, r.v_max);
    w->vel.z = fx_frand_range(r.h_min, r.h_max);
  }
  w->spin1 = (0.8f + fx_frand() * 0.4f) * r.damping;
  w->spin2 = (0.8f + fx_frand() * 0.4f) * r.damping;
  w->drift = 0;
  w->life = fx_rand_between(r.life_min, r.life_max);
  if (r.draw == debris_draw::model) {
    ground_hit g{};
    // Probes where the piece is roughly expected to land, 0.3 of its life ahead: life 50 and vel.x
    // 0.2 give 3 units. Life and velocity must be set before this. Without a hit the ground is
    // taken as 0.
    const float lx = x + 0.3f * w->life * w->vel.x, lz = z + 0.3f * w->life * w->vel.z;
    w->ground = fx_links_get().ground_probe(lx, y, lz, o, &g) ? g.height : 0.0f;
  }
}

void fx_spawn_debris_plain(float x, float y, float z, int type) { fx_spawn_debris(x, y, z, nullptr, -1, type); }
