// The small particles the larger effects are built from: dust and spark puffs, sinking cloud
// puffs, light cards, flame pieces and the heat haze drawn through the distortion pass.
#include "effect/fx_local.h"

#include <algorithm>

namespace {

// Runs five kinds of short-lived particle on one pattern. A spawn function checks its arguments,
// creates a display object with an update and a draw callback, takes a work block and fills both
// from a table row. The update then changes size, position and alpha until it returns 1, and the
// draw turns the same state into one or more quads. Object fields such as scale and colour carry
// different things for each kind, so spawn, update and draw have to agree on them. The two heat
// haze entry points share one spawn.
struct dust_row {
  uint32_t color;
  uint8_t fade;
  float size, growth, spread;
};
constexpr dust_row kDust[6] = {
    {0x80FFFFFF, 8, 0.85f, -0.018f, 0.1f},  {0xFFFFFFFF, 10, 1.23f, -0.03f, 0.13f},
    {0xFFFFFFFF, 10, 1.7f, -0.05f, 0.19f},  {0xFFFFFFFF, 10, 2.0f, -0.05f, 0.25f},
    {0xFFFFFFFF, 20, 0.3f, -0.01f, 0.05f},  {0xFFFFFFFF, 30, 0.1f, -0.007f, 0.016f},
};

struct cloud_row {
  float size_x, size_y, growth_x, growth_y, fall;
};
constexpr cloud_row kCloud[2] = {{0.2f, 0.48f, 0.001f, 0.014f, -0.06f}, {0.32f, 0.63f, 0, 0.014f, -0.12f}};

struct card_row {
  uint8_t a, r, g, b;
  int32_t blend;
  float growth;
};
// The starting alpha sets the lifetime, as cards lose 32 per update: 255 lasts 7 updates and 100
// lasts 3. The last column scales how fast the card lengthens.
constexpr card_row kCard[8] = {
    {255, 206, 196, 151, 6, 1.0f}, {255, 117, 97, 81, 6, 1.0f},  {255, 249, 251, 253, 6, 1.0f},
    {255, 255, 255, 255, 2, 1.0f}, {100, 249, 251, 253, 6, 0.5f}, {100, 249, 251, 253, 2, 0.5f},
    {100, 249, 251, 253, 6, 1.0f}, {100, 249, 251, 253, 2, 1.0f},
};

constexpr float kFlameSize[3][2] = {{4.0f, 6.5f}, {5.0f, 7.0f}, {2.1f, 3.3f}};

struct haze_row {
  uint32_t color;
  int32_t alpha_step, first_cell;
  float size, growth, distortion;
  vec3 vel;
  int32_t frame_base;
};
constexpr haze_row kHaze[2] = {{0xFFFFFFFF, 21, 18, 0.5f, 0.06f, 4.0f, {0, 0.2f, 0}, 6},
                               {0xFFFFFFFF, 7, 18, 0.6f, 0.06f, 4.0f, {0, 0.2f, 0}, 6}};

uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// Returns true for a rejected type, negative ones included, and reports it, so callers must leave
// before indexing their table.
bool bad_type(int type, int rows, const char *what) {
  if (type >= 0 && type < rows) return false;
  fx_bad_argument(what);
  return true;
}

// Dust puff: size in scale.x, growth in scale.y, spin in rotation.z.
int32_t dust_update(display_object *o) {
  fx_dust_work *w = fx_work<fx_dust_work, 0>(o);
  if (!w) return 1;
  o->position.y += w->rise;
  // Growth is negative in every dust row, so dust shrinks while it rises.
  o->scale.x += o->scale.y;
  o->frame++;
  w->a = static_cast<uint8_t>(w->a - w->fade);
  // Ending below one fade step keeps the next subtraction from wrapping. With a fade of 30, alpha
  // 255 falls to 45 after 7 updates and to 15 on the 8th, which ends it.
  return w->a < w->fade ? 1 : 0;
}
void dust_draw(display_object *o) {
  const fx_dust_work *w = fx_work<fx_dust_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  l.billboard(&o->position, o->rotation.z, o->scale.x, o->scale.x, argb(w->a, w->r, w->g, w->b), w->cell, 2);
  // The larger types add a ground glow only while the frame is 1, so it is a brief flash under the
  // puff.
  if (w->type <= 3 && o->frame == 1) {
    vec3 at = o->position;
    ground_hit g{};
    // If the probe finds no ground, the glow stays at the puff's own height.
    if (l.ground_probe(at.x, at.y, at.z, o, &g)) at.y = g.height;
    // Sized from the table and not from the randomised puff: type 1 gives 5.6 * 1.23, about 6.9.
    const float h = 5.6f * kDust[w->type].size;
    l.bent_quad(&at, nullptr, h, h, (fx_rand_mod(2) ? 0xA8FF820Au : 0xC8FF820Au), 22, 2);
  }
}

// Cloud puff: sizes in scale.x/y.
int32_t cloud_update(display_object *o) {
  fx_cloud_work *w = fx_work<fx_cloud_work, 0>(o);
  if (!w) return 1;
  o->position.y += w->fall;
  o->scale.x += w->growth_x;
  o->scale.y += w->growth_y;
  // The comparison is strict, so a setting of 3 lowers the alpha on every 4th update.
  if (++w->step_timer > static_cast<float>(w->frames_per_step)) {
    w->step_timer = 0;
    // Skips the step when it would reach zero or wrap. The cloud ends by age, on its 31st update,
    // not by alpha.
    if (w->alpha > w->alpha_step) w->alpha = static_cast<uint8_t>(w->alpha - w->alpha_step);
  }
  return ++o->frame > 30 ? 1 : 0;
}
void cloud_draw(display_object *o) {
  const fx_cloud_work *w = fx_work<fx_cloud_work, 0>(o);
  if (!w) return;
  // The vertical size is passed before the horizontal one, and the alpha comes from the work block
  // because the colour field holds only RGB.
  fx_links_get().billboard_y(&o->position, 0, o->scale.y, o->scale.x,
                             static_cast<uint32_t>(w->alpha) << 24 | (o->color & 0xFFFFFF), w->cell, 6);
}

// Light card: alpha in the colour field.
int32_t card_update(display_object *o) {
  fx_card_work *w = fx_work<fx_card_work, 0>(o);
  if (!w) return 1;
  w->length += w->speed * w->growth;
  o->bias = w->length;
  o->frame++;
  // The field is unsigned, so it must be tested before the subtraction; the second test ends the
  // card as soon as too little is left for another step.
  if (o->color < 32) return 1;
  o->color -= 32;
  return o->color < 32 ? 1 : 0;
}
void card_draw(display_object *o) {
  const fx_card_work *w = fx_work<fx_card_work, 0>(o);
  if (!w) return;
  const card_row &r = kCard[w->row];
  // Only the alpha changes over time; the colour and blend are read from the row on each draw.
  fx_links_get().quad_rot(&o->position, &o->rotation, w->length, w->length,
                          argb(static_cast<uint8_t>(o->color), r.r, r.g, r.b), 20, r.blend);
}

int32_t flame_update(display_object *o) {
  fx_flame_piece_work *w = fx_work<fx_flame_piece_work, 0>(o);
  if (!w) return 1;
  // The picture number normally ends the flame, not the alpha. Starting from cell 1 and advancing
  // every second update, it reaches 11 on the 19th update and the 20th ends it, with alpha still
  // at 84.
  if (w->cell >= 11 || w->alpha < 9) return 1;
  if ((o->frame & 1) == 0) w->cell++;
  w->alpha = static_cast<uint8_t>(w->alpha - 9);
  o->position.x += w->vel.x;
  o->position.y += w->vel.y;
  o->position.z += w->vel.z;
  // The size is fixed at spawn; the flame changes only through its cell, alpha and position.
  o->bias = w->size;
  o->frame++;
  return 0;
}
void flame_draw(display_object *o) {
  const fx_flame_piece_work *w = fx_work<fx_flame_piece_work, 0>(o);
  if (!w) return;
  fx_links_get().billboard(&o->position, w->spin, w->size, w->size, argb(w->alpha, 255, 255, 255), w->cell, 2);
}

int32_t haze_update(display_object *o) {
  fx_haze_work *w = fx_work<fx_haze_work, 0>(o);
  if (!w) return 1;
  const haze_row &r = kHaze[w->row];
  const uint32_t a = o->color >> 24;
  // Checked first so that the subtraction cannot wrap. A step of 21 fits 12 times into 255 and the
  // 13th update ends the haze; a step of 7 ends it on the 37th.
  if (a < static_cast<uint32_t>(r.alpha_step)) return 1;
  o->color = (a - r.alpha_step) << 24 | (o->color & 0xFFFFFF);
  o->position.x += w->vel.x;
  o->position.y += w->vel.y;
  o->position.z += w->vel.z;
  w->size += r.growth;
  o->bias = w->size;
  // Recomputed on each update because the distance to the camera can change while the haze drifts.
  w->distortion = fx_haze_distortion(r.distortion, o->distance);
  w->frames--;
  o->frame++;
  return 0;
}
void haze_draw(display_object *o) {
  const fx_haze_work *w = fx_work<fx_haze_work, 0>(o);
  if (!w) return;
  const float d = w->distortion;
  // Each corner gets a new random offset at every draw, which makes the haze shimmer even when
  // nothing else has changed.
  const float tl = fx_frand_signed(d), bl = fx_frand_signed(d), br = fx_frand_signed(d), tr = fx_frand_signed(d);
  fx_links_get().refract_quad(&o->position, 0, w->size, w->size, o->color, w->cell, tl, bl, br, tr);
}

void haze_spawn(const vec3 *pos, const vec3 *vel, float size, bool moving, int type) {
  // A velocity is required only for the moving form; the still form passes null and uses the row's
  // own.
  if (!pos || (moving && !vel)) {
    fx_bad_argument("heat haze without a point");
    return;
  }
  if (bad_type(type, 2, "heat haze type")) return;
  display_object *o = fx_create(haze_update, nullptr, haze_draw);
  if (!o) return;
  fx_haze_work *w = fx_take_work<fx_haze_work, 0>(o);
  if (!w) return;
  const haze_row &r = kHaze[type];
  o->position = *pos;
  w->row = type;
  w->vel = moving ? *vel : r.vel;
  w->size = moving ? size : r.size;
  o->bias = w->size;
  o->color = r.color;
  // The mask adds 0 to 3, so the cell lies between 18 and 21.
  w->cell = r.first_cell + (fx_rand_mod(32768) & 3);
  w->frames = r.frame_base + (fx_rand_mod(32768) & 3);
  w->distortion = fx_haze_distortion(r.distortion, o->distance);
  o->frame = 0;
  o->type = type;
}

}  // namespace

float fx_haze_distortion(float base, float camera_distance) {
  // Weaker with distance: a base of 4 gives 2 at distance 20. The floor of 0.1 prevents a division
  // by zero and caps that base at 400.
  return base / std::max(camera_distance, 0.1f) * 10.0f;
}

void fx_spawn_dust_puff(float x, float y, float z, int type) {
  fx_record("dust_puff", x, y, z, static_cast<float>(type));
  fx_scope scope;
  if (bad_type(type, 6, "dust puff type")) return;
  display_object *o = fx_create(dust_update, nullptr, dust_draw, fx_list_effects);
  if (!o) return;
  fx_dust_work *w = fx_take_work<fx_dust_work, 0>(o);
  if (!w) return;
  const dust_row &r = kDust[type];
  // The scatter is horizontal only; the height stays as the caller gave it.
  o->position = {x + fx_frand_signed(r.spread), y, z + fx_frand_signed(r.spread)};
  o->rotation = {0, 0, fx_frand() * fx_two_pi};
  o->scale.x = (0.7f + fx_frand() * 0.3f) * r.size;
  o->scale.y = r.growth;
  o->bias = o->scale.x;
  w->a = static_cast<uint8_t>(r.color >> 24);
  w->r = static_cast<uint8_t>(r.color >> 16);
  w->g = static_cast<uint8_t>(r.color >> 8);
  w->b = static_cast<uint8_t>(r.color);
  w->fade = r.fade;
  w->cell = 3 + fx_rand_mod(6);
  w->type = type;
  // The same table value serves as sideways scatter and as upward speed, so changing it affects
  // both.
  w->rise = r.spread;
  o->frame = 0;
  o->type = type;
}

void fx_spawn_cloud_puff(const vec3 *pos, uint32_t rgb, int type) {
  fx_record("cloud_puff", pos ? pos->x : 0, pos ? pos->y : 0, static_cast<float>(rgb & 0xFFFFFF),
            static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("cloud puff without a point");
    return;
  }
  if (bad_type(type, 2, "cloud puff type")) return;
  display_object *o = fx_create(cloud_update, nullptr, cloud_draw);
  if (!o) return;
  fx_cloud_work *w = fx_take_work<fx_cloud_work, 0>(o);
  if (!w) return;
  const cloud_row &r = kCloud[type];
  o->position = *pos;
  // The table's fall is negative, so a factor from 0.8 to 1.4 makes some clouds sink faster than
  // others.
  w->fall = (0.8f + fx_frand() * 0.6f) * r.fall;
  o->scale.x = (0.8f + fx_frand() * 0.4f) * r.size_x;
  o->scale.y = (0.8f + fx_frand() * 0.4f) * r.size_y;
  o->bias = o->scale.y;
  w->growth_x = r.growth_x;
  w->growth_y = r.growth_y;
  // Drops any alpha the caller supplied; the cloud's opacity comes from the work block.
  o->color = rgb & 0xFFFFFF;
  w->cell = 42;
  w->alpha = 187;
  w->alpha_step = static_cast<uint8_t>(15 + fx_rand_mod(5));
  w->frames_per_step = static_cast<int16_t>(3 + fx_rand_mod(3));
  o->frame = 0;
  o->type = type;
}

void fx_spawn_streak(const vec3 *pos, const vec3 *rot, float speed, int type) {
  fx_record("streak", pos ? pos->x : 0, pos ? pos->y : 0, speed, static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("light card without a point");
    return;
  }
  if (bad_type(type, 8, "light card type")) return;
  display_object *o = fx_create(card_update, nullptr, card_draw);
  if (!o) return;
  fx_card_work *w = fx_take_work<fx_card_work, 0>(o);
  if (!w) return;
  o->position = *pos;
  // Without a rotation the card is pitched back a quarter turn and given a random yaw.
  o->rotation = rot ? *rot : vec3{-fx_pi / 2, fx_frand() * 5 * fx_pi, 0};
  // Cards start at a random length up to 0.3, so several spawned together do not look the same.
  w->length = fx_frand() * 0.3f;
  w->growth = kCard[type].growth;
  w->speed = speed;
  w->row = type;
  o->color = kCard[type].a;
  o->frame = 0;
  o->type = type;
}

void fx_spawn_spark_piece(const vec3 *pos, const vec3 *vel, int type) {
  fx_record("spark_piece", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("flame piece without a point");
    return;
  }
  if (bad_type(type, 3, "flame piece type")) return;
  display_object *o = fx_create(flame_update, nullptr, flame_draw, fx_list_effects);
  if (!o) return;
  fx_flame_piece_work *w = fx_take_work<fx_flame_piece_work, 0>(o);
  if (!w) return;
  o->position = *pos;
  // Without a velocity the flame stays where it was spawned.
  w->vel = vel ? *vel : vec3{0, 0, 0};
  w->size = fx_frand_range(kFlameSize[type][0], kFlameSize[type][1]);
  o->bias = w->size;
  w->alpha = 255;
  w->spin = fx_frand() * fx_two_pi;
  w->cell = 1 + (fx_rand_mod(32768) & 1);
  o->frame = 0;
  o->type = type;
}

void fx_spawn_heat_haze(const vec3 *pos, int type) {
  fx_record("heat_haze", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  // The null velocity and zero size are placeholders that the still form does not read.
  haze_spawn(pos, nullptr, 0, false, type);
}

void fx_spawn_heat_haze_moving(const vec3 *pos, const vec3 *vel, float size, int type) {
  fx_record("heat_haze_moving", pos ? pos->x : 0, pos ? pos->y : 0, size, static_cast<float>(type));
  fx_scope scope;
  haze_spawn(pos, vel, size, true, type);
}
