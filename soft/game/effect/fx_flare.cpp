// Lens effects: flares of the sun and of lamps (rings and discs along the line through the screen
// centre, fading while the light is blocked) and the lens dust after a close explosion.
#include "effect/fx_local.h"

#include "gfx/camera.h"
#include "gfx/load.h"
#include "gfx/object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Each effect here is a display object whose update function drives a small state kept in its work
// block. A flare casts a ray to the camera, fades its alpha by the result and queues its sprites
// from the update itself, while a second object keeps the sun's flare placed against light 0. Lens
// dust is drawn by a draw callback instead, as a textured sheet just past the near plane. Glints,
// billboards with a trail in screen space, are steered from outside, which a head object does for
// a pair of them. Objects that hold others compare a stored generation before using the pointer.
struct element_row {
  uint32_t rgb;
  int32_t size;
  // Place on the line from the light through the screen centre: 0 is on the light, 1 on the
  // centre, 2 as far again beyond it, and a negative value lies on the far side of the light.
  float factor;
  int32_t texture;
};
// kTypes refers to these rows by index, so inserting or removing one shifts the flares after it.
constexpr element_row kElements[25] = {
    {0xFFFFFF, 110, -0.95f, 1}, {0xFFFFFF, 15, 1.2f, 0},   {0xE6E6E6, 48, 2.0f, 2},   {0xF0F0F0, 90, 3.24f, 3},
    {0xFAFAFA, 62, 3.9f, 0},    {0xFFFFFF, 220, 4.8f, 1},  {0xFFFFFF, 85, 6.0f, 2},   {0xFF0000, 30, -0.8f, 3},
    {0xFF0000, 15, 0.6f, 0},    {0xE80000, 60, 0.9f, 1},   {0xE80000, 20, 1.2f, 2},   {0xFFBE9B, 30, -0.9f, 1},
    {0xDCDCDC, 130, 0.0f, 0},   {0xFFFFFF, 15, 1.2f, 2},   {0xE8D2C8, 30, 2.0f, 3},   {0xDEBEFF, 10, 3.24f, 0},
    {0xDEBEFF, 70, 3.9f, 1},    {0xDEBEFF, 12, 4.8f, 2},   {0xFFC864, 110, -0.95f, 1}, {0xFFC864, 15, 1.2f, 0},
    {0xE6C864, 48, 2.0f, 2},    {0xF0C864, 90, 3.24f, 3},  {0xFAC864, 62, 3.9f, 0},   {0xFFC864, 220, 4.8f, 1},
    {0xFFC864, 85, 6.0f, 2},
};
struct core_row {
  uint32_t rgb;
  int32_t size;
  // Picks the core shape in fx_flare_draw: a star with thin rays, or a core with a white middle
  // and wide streaks.
  bool star;
};
constexpr core_row kCores[4] = {{0xFFFAF5, 75, true}, {0xFF0000, 20, false}, {0xFFFAF5, 18, false},
                                {0xFFC864, 115, true}};
struct flare_type {
  // first and last are rows of kElements, both included; core is a row of kCores.
  int first, last, core;
};
constexpr flare_type kTypes[4] = {{0, 6, 0}, {7, 10, 1}, {11, 17, 2}, {18, 22, 3}};
constexpr int kFlash = 4;  // the sprite link's "44_FLASH2"

struct flare_work {
  // state runs from 0 to 5 (see flare_update); alpha is the strength before the fade by distance
  // from the screen centre.
  uint8_t state, alpha, occluded;
  int32_t cx, cy;
};

void sprite(int texture, float x, float y, float w, float h, float angle, uint32_t color) {
  fx_links_get().sprite(texture, x - w / 2, y - h / 2, x + w / 2, y + h / 2, angle, color, 2, 2);
}

}  // namespace

// The flare's sprites, queued once for the whole display (the 2D layers span both screens).
void fx_flare_draw(display_object *o) {
  const flare_work *w = fx_work<flare_work, 0>(o);
  if (!w) return;
  int sx = 0, sy = 0;
  // A zero from to_screen drops the whole flare, elements as well as core.
  if (!fx_links_get().to_screen(0, &o->position, &sx, &sy)) return;
  const int dx = w->cx - sx, dy = w->cy - sy;
  // A quarter of the horizontal plus vertical pixels between light and centre is taken off the
  // alpha. With the light 100 across and 60 up, off is 40: at alpha 255 the core keeps 215 and the
  // elements get 127 - 40 = 87.
  const int off = (std::abs(dx) + std::abs(dy)) / 4;
  auto fade = [off](int m) { return std::max(m - off, 0); };
  const flare_type &t = kTypes[o->type];
  for (int i = t.first; i <= t.last; i++) {
    // The elements start from half the alpha and so vanish before the core: at full alpha they are
    // gone once off reaches 126. The limit of 1 skips values that would halve to 0.
    const int e = fade(w->alpha / 2);
    if (e <= 1) continue;
    const int a = e / 2;
    const element_row &r = kElements[i];
    // The table holds half sides, and brightness adds a little: with a = 43 a row of size 110
    // becomes 2 * (110 + 5) = 230 wide.
    const float side = 2.0f * static_cast<float>(r.size + a / 8);
    sprite(r.texture, sx + r.factor * dx, sy + r.factor * dy, side, side, 0, static_cast<uint32_t>(a) << 24 | r.rgb);
  }
  const core_row &c = kCores[t.core];
  const int k = fade(w->alpha);
  // The core swells with brightness too: k = 215 adds 26, so a core of size 75 is 202 wide.
  const float h = 2.0f * static_cast<float>(c.size + ((k / 8) & 31));
  const uint32_t full = static_cast<uint32_t>(k) << 24 | c.rgb, quarter = static_cast<uint32_t>(k / 4) << 24 | c.rgb;
  const float x = static_cast<float>(sx), y = static_cast<float>(sy);
  if (c.star) {
    sprite(kFlash, x, y, h, h, 0, full);
    sprite(kFlash, x, y, 0.6f * h, 0.6f * h, 0, full);
    sprite(kFlash, x, y, 0.06f * h, 1.22f * h, 0, quarter);
    sprite(kFlash, x, y, 1.22f * h, 0.06f * h, 0, quarter);
    const uint32_t eighth = static_cast<uint32_t>(k / 8) << 24 | c.rgb;
    // Four fainter and longer rays at 30, 60, 120 and 150 degrees; the two thin sprites above
    // already cover the upright and level directions.
    for (float a : {fx_pi / 6, fx_pi / 3, 2 * fx_pi / 3, 5 * fx_pi / 6}) sprite(kFlash, x, y, 0.018f * h, 2.1f * h, a, eighth);
  } else {
    const uint32_t white = static_cast<uint32_t>(k) << 24 | 0xFFFFFF;
    for (int i = 0; i < 2; i++) sprite(kFlash, x, y, h, h, 0, full);
    for (int i = 0; i < 2; i++) sprite(kFlash, x, y, 0.5f * h, 0.5f * h, 0, white);
    sprite(kFlash, x, y, 3.72f * h, 0.63f * h, 0, quarter);
    sprite(kFlash, x, y, 3.72f * h, 0.315f * h, 0, quarter);
  }
}

namespace {

// State 0 clears the alpha, 1 fades in, 2 holds at 255, 3 waits one update, 4 fades out and 5
// stays dark until the ray is clear. Occlusion is looked at just in 2 and 5, so a fade once begun
// runs to its end whatever happens to the light meanwhile.
int32_t flare_update(display_object *o) {
  flare_work *w = fx_work<flare_work, 0>(o);
  if (!w) return 1;
  const fx_links &l = fx_links_get();
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const vec3 to{cam.pos.x - o->position.x, cam.pos.y - o->position.y, cam.pos.z - o->position.z};
  const float dist = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  // Cleared first, so that a camera exactly on the light, where there is no direction to cast
  // along, counts as a clear view.
  w->occluded = 0;
  if (dist > 0) {
    // The cast runs 200 times the vector given: distance x 0.005 along the unit direction ends at
    // the camera.
    const float k = 0.005f;
    const vec3 d{to.x * k, to.y * k, to.z * k};
    vec3 hit;
    w->occluded = l.ray_cast(&o->position, &d, &hit) != 0;
  }
  o->flags |= dobj_active;
  switch (w->state) {
    case 0:
      w->alpha = 0;
      w->state = 1;
      break;
    case 1:
      // The steps are 48, 96, 144, 192 and then 255, as 192 + 48 passes 208. Jumping to 255 there
      // also keeps the sum from overflowing the 8-bit alpha.
      if (w->alpha + 48 >= 208) {
        w->alpha = 255;
        w->state = 2;
      } else {
        w->alpha = static_cast<uint8_t>(w->alpha + 48);
      }
      break;
    case 2:
      if (w->occluded) w->state = 3;
      break;
    case 3:
      w->state = 4;
      break;
    case 4:
      // From 255 the steps are 207, 159, 111, 63 and then 0. Ending below 96 means the subtraction
      // cannot wrap round.
      if (w->alpha < 96) {
        w->alpha = 0;
        w->state = 5;
      } else {
        w->alpha = static_cast<uint8_t>(w->alpha - 48);
      }
      break;
    default:
      if (!w->occluded) w->state = 0;
      break;
  }
  if (w->state == 5) {
    o->flags &= ~dobj_active;
  } else if (w->state >= 1 && w->state <= 4) {
    // Queued from the update because flare_create gives the object no draw callback.
    fx_flare_draw(o);
  }
  o->frame++;
  return 0;
}

// The flare starts in the dark state 5 and needs a clear ray to show: the first update then leads
// to state 0, the second to 1, and the third gives alpha 48. type indexes kTypes unchecked, so
// callers test it first.
display_object *flare_create(const vec3 &p, int type) {
  display_object *o = fx_create(flare_update, nullptr, nullptr);
  if (!o) return nullptr;
  // The number in fx_take_work has to agree with the one in fx_work: 0 for flares, the sun
  // controller and dust, 1 for the head object, 2 for glints.
  flare_work *w = fx_take_work<flare_work, 0>(o);
  if (!w) return nullptr;
  o->position = p;
  o->type = type;
  w->state = 5;
  w->alpha = 0;
  // Read once at creation, so a later change of the display width does not move the centre of a
  // living flare.
  w->cx = fx_links_get().total_width() / 2;
  w->cy = 240;
  o->frame = 0;
  return o;
}

// Puts the sun 600 units from the world origin, against the direction of light 0: a light pointing
// along (0, -1, 0) gives (0, 600, 0).
vec3 sun_point() {
  vec3 d;
  fx_links_get().light0_dir(&d);
  return {-600 * d.x, -600 * d.y, -600 * d.z};
}

// The sun flare's controller: the flare's handle and generation.
struct sun_work {
  display_object *flare;
  uint32_t generation;
};
int32_t sun_update(display_object *o) {
  sun_work *w = fx_work<sun_work, 0>(o);
  // The flare may have been freed and its slot reused. The header shows whether the slot is in
  // use, the generation whether it still holds the same object.
  if (!w || !w->flare || !w->flare->header || w->flare->generation != w->generation) return 1;
  w->flare->position = sun_point();
  return 0;
}

// Lens dust.
struct dust_colour {
  uint8_t r, g, b;
};
constexpr dust_colour kDust[3] = {{190, 176, 131}, {117, 97, 81}, {249, 251, 253}};
struct lens_work {
  // period is the last frame before the fade, and colour is a row of kDust that fx_spawn_lens_dust
  // has checked.
  int32_t cell, period, colour;
  uint8_t alpha;
  float scroll, scroll_period;
};
uint32_t lens_rgb(const lens_work *w) {
  const dust_colour &c = kDust[w->colour];
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}
// With the values set at spawn, nothing happens before frame 10, and frames 10 to 30 hold full
// strength with random puffs. Then each update takes 18 off the alpha, from 160 down to 34, and
// the next one returns 1.
int32_t lens_update(display_object *o) {
  lens_work *w = fx_work<lens_work, 0>(o);
  if (!w) return 1;
  const int f = o->frame++;
  if (f < 10) return 0;
  if (f <= w->period) {
    // Lets a puff go in one update out of four on average.
    if ((fx_rand_mod(32768) & 3) == 0) {
      pose cam;
      gfx_get_active_camera_pose(&cam);
      matrix44 m;
      g_math.pose_zxy(&m, &cam.pos, &cam.rot);
      // A point in camera space, up to 1 to either side and 0.8 to 1.1 ahead, as the view runs
      // along negative z. The height is added after the transform, so it follows the world's y
      // however the camera tilts.
      vec3 p{fx_frand_signed(1), 0, -1.1f + fx_frand() * 0.3f};
      g_math.transform1(&m, &p);
      p.y += 1.4f + fx_frand() * 0.15f;
      fx_spawn_cloud_puff(&p, static_cast<uint32_t>(w->alpha) << 24 | lens_rgb(w), 0);
    }
  } else {
    if (w->alpha < 36) return 1;
    w->alpha = static_cast<uint8_t>(w->alpha - 18);
  }
  // scroll_period must stay above zero, or the loop below would not end.
  w->scroll += 0.3f;
  while (w->scroll >= w->scroll_period) w->scroll -= w->scroll_period;
  return 0;
}
void lens_draw(display_object *o) {
  const lens_work *w = fx_work<lens_work, 0>(o);
  if (!w || o->frame < 10) return;
  pose cam;
  gfx_get_active_camera_pose(&cam);
  camera_frustum fr{};
  gfx_get_camera_frustum(&fr, gfx_get_active_camera());
  matrix44 m;
  g_math.pose_zxy(&m, &cam.pos, &cam.rot);
  // Slightly beyond the near plane, so that the sheet is not clipped away.
  const float z = -(fr.near_z + 0.0005f);
  const float l = 1.2f * fr.left, r = 1.2f * fr.right, t = 1.2f * fr.top, b = 1.2f * fr.bottom;
  const uint32_t colour = static_cast<uint32_t>(w->alpha) << 24 | lens_rgb(w);
  // The tile scrolls sideways: one quad shows the cell from the scroll on, the other the rest.
  constexpr float u0 = 1.0f / 128, u1 = 127.0f / 128;
  // At scroll 0.3 the split lies at 70 percent of the width: the left quad shows the cell from 0.3
  // to its end, the right one its first 0.3. Both keep the same texture scale, so the picture does
  // not stretch.
  const float s = std::clamp(w->scroll / w->scroll_period, 0.0f, 1.0f);
  const float split = l + (r - l) * (1 - s);
  const float us = u0 + (u1 - u0) * s;
  auto quad = [&](float x0, float x1, float ua, float ub) {
    // Drops a quad without width, such as the right one at scroll 0.
    if (!(x1 > x0)) return;
    fx_corner c[4] = {{{x0, t, z}, colour, ua, u0}, {{x0, b, z}, colour, ua, u1},
                      {{x1, b, z}, colour, ub, u1}, {{x1, t, z}, colour, ub, u0}};
    for (fx_corner &k : c) g_math.transform1(&m, &k.p);
    fx_links_get().quad4(c, w->cell, 6);
  };
  quad(l, split, us, u1);
  quad(split, r, u0, us);
}

}  // namespace

void fx_spawn_lens_flare(int type) {
  // Must come before the fx_scope, which raises the depth: a record made inside it counts as
  // nested. The other spawn functions keep this order too.
  fx_record("lens_flare", static_cast<float>(type));
  fx_scope scope;
  if (type < 0 || type > 3) {
    fx_bad_argument("flare type");
    return;
  }
  display_object *f = flare_create(sun_point(), type);
  if (!f) return;
  display_object *c = fx_create(sun_update, nullptr, nullptr);
  if (!c) return;
  sun_work *w = fx_take_work<sun_work, 0>(c);
  if (!w) return;
  w->flare = f;
  w->generation = f->generation;
}

display_object *fx_spawn_flare(float x, float y, float z, int type) {
  fx_record("flare", x, y, z, static_cast<float>(type));
  fx_scope scope;
  if (type < 0 || type > 3) {
    fx_bad_argument("flare type");
    return nullptr;
  }
  return flare_create({x, y, z}, type);
}

display_object *fx_spawn_lens_dust(int colour) {
  fx_record("lens_dust", static_cast<float>(colour));
  fx_scope scope;
  if (colour < 0 || colour > 2) {
    fx_bad_argument("lens dust colour");
    return nullptr;
  }
  display_object *o = fx_create(lens_update, nullptr, lens_draw);
  if (!o) return nullptr;
  lens_work *w = fx_take_work<lens_work, 0>(o);
  if (!w) return nullptr;
  // The sheet is placed from the camera and the object's own position is not set, so a frustum
  // test on the object would be meaningless.
  o->flags &= ~dobj_frustum_test;
  w->cell = 54;
  w->period = 30;
  w->colour = colour;
  w->alpha = 160;
  w->scroll = 0;
  w->scroll_period = 1.0f;
  o->frame = 0;
  return o;
}

// Glints ----------------------------------------------------------------------------------------

namespace {

struct glint_row {
  uint32_t rgb;
  int16_t alpha;
  float size, trail_width;
  // points must not exceed the 6 entries of glint_work::trail.
  int32_t points, cell;
};
constexpr glint_row kGlints[3] = {{0x82D2FF, 200, 0.06f, 43, 6, 22}, {0x0032FF, 200, 0.45f, 80, 5, 22},
                                  {0xFF3200, 200, 0.45f, 80, 5, 22}};

struct trail_point {
  int16_t x, y;
  uint8_t a, spare;
};
struct glint_work {
  int16_t sx, sy;
  uint8_t alpha;
  trail_point trail[6];
  // valid tells whether the last full update showed the trail; visible is the switch set from
  // outside.
  int16_t valid, visible;
  // The anchor. The offset from it is kept in the object's scale, and glint_update turns it by the
  // rotation before adding it.
  vec3 base;
};
static_assert(sizeof(glint_work) <= 139);

bool is_glint(const display_object *o);

int32_t glint_update(display_object *o) {
  glint_work *w = fx_work<glint_work, 2>(o);
  if (!w) return 1;
  const int f = o->frame++;
  // A hidden glint keeps its position and trail as they were, while its frame count runs on.
  if (f == 0 || !w->visible) return 0;
  const fx_links &l = fx_links_get();
  const glint_row &r = kGlints[o->type];
  // World position: the base plus the offset turned by the rotation.
  matrix44 m;
  const vec3 zero{0, 0, 0};
  g_math.pose_zxy(&m, &zero, &o->rotation);
  vec3 off = o->scale;
  g_math.transform1(&m, &off);
  o->position = {w->base.x + off.x, w->base.y + off.y, w->base.z + off.z};
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const vec3 to{cam.pos.x - o->position.x, cam.pos.y - o->position.y, cam.pos.z - o->position.z};
  const float dist = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  // Full alpha up to 9 units, then 13 less per unit: 20 units give 200 - 143 = 57. Zero is reached
  // near 24.4, and the clamp below catches the negative values from there to 30.
  int c = dist <= 9 ? r.alpha : dist <= 30 ? static_cast<int>(r.alpha - 13 * (dist - 9)) : 0;
  c = std::max(c, 0);
  // Moves the points back by one before the new head goes into entry 0, working from the end so
  // that none is overwritten before it is copied.
  if (w->valid)
    for (int i = r.points - 1; i > 0; i--) w->trail[i] = w->trail[i - 1];
  // Occlusion as for the flares, from a point 0.25 towards the camera.
  bool occluded = false;
  if (dist > 0.25f) {
    const vec3 from{o->position.x + to.x / dist * 0.25f, o->position.y + to.y / dist * 0.25f,
                    o->position.z + to.z / dist * 0.25f};
    const vec3 d{to.x * 0.005f, to.y * 0.005f, to.z * 0.005f};
    vec3 hit;
    occluded = l.ray_cast(&from, &d, &hit) != 0;
  }
  int x = 0, y = 0;
  const bool on = l.to_screen(0, &o->position, &x, &y) == 1;
  const int jump = std::abs(x - w->sx) + std::abs(y - w->sy);
  // A new area or a leap of over 80 pixels would draw a streak across the screen, so the whole
  // trail restarts at the new point.
  if (l.area_changed() || jump > 80)
    for (int i = 0; i < r.points; i++) w->trail[i] = {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 0};
  w->sx = static_cast<int16_t>(x);
  w->sy = static_cast<int16_t>(y);
  w->alpha = static_cast<uint8_t>(c);
  w->trail[0] = {w->sx, w->sy, w->alpha, 0};
  // The trail dims along its length: c = 200 gives 200, 200, 100, 66, 50 and 40.
  for (int i = 1; i < r.points; i++) w->trail[i].a = static_cast<uint8_t>(c / i);
  w->valid = on && !occluded;
  if (w->valid) {
    // The band gets thinner with distance, 43 becoming 4.3 at 10 units; the floor of 0.1 keeps the
    // division finite.
    const float width = r.trail_width / std::max(o->distance, 0.1f);
    for (int i = 0; i + 1 < r.points; i++) {
      const trail_point &a = w->trail[i], &b = w->trail[i + 1];
      l.band(a.x, a.y, b.x, b.y, width, static_cast<uint32_t>(a.a) << 24 | r.rgb, static_cast<uint32_t>(b.a) << 24 | r.rgb,
             2, 2);
    }
  } else {
    // Gathers the trail on the current point, so that no old path appears when the glint comes
    // back into view.
    for (int i = 0; i < r.points; i++) w->trail[i] = w->trail[0];
  }
  return 0;
}
void glint_draw(display_object *o) {
  const glint_work *w = fx_work<glint_work, 2>(o);
  if (!w || !w->visible) return;
  const glint_row &r = kGlints[o->type];
  // Flickers between full and half strength on alternate frames. This uses the table's alpha; the
  // distance fade in w->alpha applies to the trail.
  const uint32_t a = static_cast<uint32_t>((o->frame & 1) ? r.alpha / 2 : r.alpha);
  fx_links_get().billboard(&o->position, 0, r.size, r.size, a << 24 | r.rgb, r.cell, 2);
}
// Tells a glint by its update function. This proves the kind of object, not which one it is, so
// holders such as head_update compare the generation first.
bool is_glint(const display_object *o) { return o && o->header && o->update == glint_update; }

}  // namespace

display_object *fx_spawn_glint(const vec3 *base, const vec3 *offset, int type, int) {
  fx_record("glint", base ? base->x : 0, base ? base->y : 0, base ? base->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (type < 0 || type > 2) {
    fx_bad_argument("glint type");
    return nullptr;
  }
  display_object *o = fx_create(glint_update, nullptr, glint_draw);
  if (!o) return nullptr;
  glint_work *w = fx_take_work<glint_work, 2>(o);
  if (!w) return nullptr;
  w->base = base ? *base : vec3{0, 0, 0};
  o->scale = offset ? *offset : vec3{0, 0, 0};
  o->position = w->base;
  o->type = type;
  o->frame = 0;
  w->valid = 0;
  w->visible = 1;
  return o;
}

// A null argument leaves that part unchanged. The new pose is applied by the next update that
// finds the glint visible.
void fx_glint_set_pose(display_object *glint, const vec3 *base, const vec3 *rotation) {
  if (!is_glint(glint)) return;
  glint_work *w = fx_work<glint_work, 2>(glint);
  if (!w) return;
  if (base) w->base = *base;
  if (rotation) glint->rotation = *rotation;
}

void fx_glint_set_visible(display_object *glint, int16_t on) {
  if (!is_glint(glint)) return;
  if (glint_work *w = fx_work<glint_work, 2>(glint)) w->visible = on;
}

// Head glints: two glints on joint "N_head" of a model of the "ENEMY10" pack ---------------------

namespace {

struct head_work {
  display_object *glint[2];
  uint32_t glint_generation[2];
  model_object *model;
  display_object *owner;
  uint32_t owner_generation;
};

// True if one of the first four levels names exactly this pack; a break in the chain of pointers
// counts as no.
bool uses_pack(const model_object *m, const char *pack) {
  if (!m || !m->type || !m->type->file || !m->type->file->levels) return false;
  const model_type_file *f = m->type->file;
  for (int i = 0; i < f->level_count && i < 4; i++)
    if (f->levels[i].pack && std::strcmp(f->levels[i].pack, pack) == 0) return true;
  return false;
}

bool glint_live(const head_work *w, int i) {
  const display_object *g = w->glint[i];
  return g && g->header && g->generation == w->glint_generation[i];
}

int32_t head_update(display_object *o) {
  head_work *w = fx_work<head_work, 1>(o);
  if (!w) return 1;
  // Has to precede the use of w->model, which is a bare pointer with no generation of its own; the
  // owner stands in for it.
  if (!w->owner || !w->owner->header || w->owner->generation != w->owner_generation) return 1;
  pose p{};
  const bool found = obj_get_joint_pos_rot(w->model, "N_head", &p) != 0;
  const float k = fx_pi / 180;
  // The joint's angles are turned from degrees into radians for the glint's rotation.
  const vec3 rot{p.rot.x * k, p.rot.y * k, p.rot.z * k};
  const int16_t shown = (w->owner->flags & dobj_active) ? 1 : 0;
  for (int i = 0; i < 2; i++) {
    if (!glint_live(w, i)) continue;
    // If the joint is not found, the glints keep their last pose but still follow the owner's
    // active flag.
    if (found) fx_glint_set_pose(w->glint[i], &p.pos, &rot);
    fx_glint_set_visible(w->glint[i], shown);
  }
  return 0;
}
// Takes the two glints along when the head object goes. The check keeps it from freeing an object
// that has since taken over a slot.
void head_free(display_object *o) {
  head_work *w = fx_work<head_work, 1>(o);
  if (!w) return;
  for (int i = 0; i < 2; i++)
    if (glint_live(w, i)) fx_remove(w->glint[i]);
}

}  // namespace

display_object *fx_spawn_head_glints(model_object *model, int type) {
  fx_record("head_glints", static_cast<float>(type));
  fx_scope scope;
  // An unsuitable model is refused quietly, while a bad type below is counted as a wrong argument.
  if (!model || !model->owner || !uses_pack(model, "ENEMY10")) return nullptr;
  if (type < 0 || type > 2) {
    fx_bad_argument("glint type");
    return nullptr;
  }
  display_object *o = fx_create(head_update, head_free, nullptr);
  if (!o) return nullptr;
  head_work *w = fx_take_work<head_work, 1>(o);
  if (!w) return nullptr;
  w->model = model;
  w->owner = model->owner;
  w->owner_generation = model->owner->generation;
  const vec3 offsets[2] = {{-0.04f, 0.127f, 0.15f}, {0.04f, 0.127f, 0.15f}};
  for (int i = 0; i < 2; i++) {
    // A glint that could not be made stays null and glint_live passes over it, so the other works
    // alone. These calls run inside the scope and are recorded as nested.
    w->glint[i] = fx_spawn_glint(&model->position, &offsets[i], type, 0);
    w->glint_generation[i] = w->glint[i] ? w->glint[i]->generation : 0;
  }
  return o;
}
