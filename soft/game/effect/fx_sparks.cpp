// Many tiny pieces: spark bursts of point-sprite chips, the field of glowing debris raining and
// bouncing, and the flamethrower's emitter with its flame tongues.
#include "effect/fx_local.h"

#include "gfx/camera.h"

#include <algorithm>

namespace {

// Runs three separate effects. A burst object reads its table rows and hands chips to the particle
// system for a few frames, then finishes. The rain keeps its pieces in one fixed pool, stepped and
// drawn by a single display object, and slow pieces throw small bursts of their own. The flame
// emitter is a long-lived object that spawns short-lived tongue objects. Rain and flame remember
// their object by pointer and generation, and the live checks compare both before the object is
// used. The rain object must exist before pieces can be added.
struct burst_row {
  int32_t groups;
  uint8_t pieces_min, pieces_max, release_min, release_max;
  int32_t chip;
};
// Indexed by burst type. Row 0 means 6 groups of 2 to 9 chips, released from frame 0 to 2, drawn
// with chip row 0. The group count must not exceed 16, the size of the arrays in burst_work.
constexpr burst_row kBursts[3] = {{6, 2, 9, 0, 2, 0}, {2, 6, 14, 0, 2, 1}, {3, 1, 2, 0, 2, 1}};
struct chip_row {
  int32_t life_min, life_max;
  uint8_t a, r, g, b, fade;
  float gravity, drag, speed;
};
constexpr chip_row kChips[3] = {{6, 8, 255, 200, 100, 10, 8, 0.0045f, 1.0f, 0.09f},
                                {8, 19, 255, 200, 100, 10, 8, 0.00478f, 0.99f, 0.03f},
                                {4, 7, 180, 200, 100, 10, 10, 0.00478f, 0.99f, 0.03f}};

struct burst_work {
  uint8_t pieces[16], release[16];
};

// Emits this frame's chips and returns 1 once the burst is over. The object draws nothing itself.
int32_t burst_update(display_object *o) {
  burst_work *w = fx_work<burst_work, 0>(o);
  if (!w) return 1;
  const burst_row &b = kBursts[o->color];
  const chip_row &c = kChips[b.chip];
  const int n = o->frame;
  for (int i = 0; i < b.groups; i++) {
    // A group emits again on each frame from its release frame to the end. With release_max 2 the
    // last pass is n = 4, so a group released at 2 emits on frames 2, 3 and 4.
    if (n < w->release[i] || w->pieces[i] == 0) continue;
    // One random direction serves the whole group, so its chips follow one another instead of
    // scattering.
    const vec3 r{fx_frand_signed(1), fx_frand_signed(1), fx_frand_signed(1)};
    for (int j = 0; j < w->pieces[i]; j++) {
      // The particle system's own step is the chips' motion: age, fade, drag and gravity.
      particle *p = fx_links_get().create_particle(o, nullptr, nullptr);
      // When no particle can be had, the rest of this frame's chips are dropped, but the frame
      // still advances so the burst ends on time.
      if (!p) return n > b.release_max + 1 ? 1 : (o->frame++, 0);
      p->position = o->position;
      // The rotation field holds the drift velocity given at spawn, not angles.
      p->velocity = {r.x * c.speed + o->rotation.x, r.y * c.speed + o->rotation.y, r.z * c.speed + o->rotation.z};
      p->gravity = c.gravity;
      p->drag = c.drag;
      p->alpha = c.a;
      p->red = c.r;
      p->green = c.g;
      p->blue = c.b;
      p->fade = static_cast<int8_t>(c.fade);
      p->size = 0.05f;
      p->growth = 0;
      p->delay = 0;
      p->age = 0;
      p->life = fx_rand_between(c.life_min, c.life_max);
      // Moves chip j ahead by j steps of 0.31 frame along the shared arc, which strings the group
      // out as a trail. Chip 3 starts 0.93 of a frame ahead of chip 0.
      for (int k = 0; k < j; k++) {
        p->position.x += 0.31f * p->velocity.x;
        p->position.y += 0.31f * p->velocity.y;
        p->position.z += 0.31f * p->velocity.z;
        p->velocity.y -= 0.31f * p->gravity;
      }
    }
  }
  o->frame++;
  return n > b.release_max + 1 ? 1 : 0;
}

// Debris rain ------------------------------------------------------------------------------------

struct range {
  float lo, hi;
  // Equal bounds return the constant without drawing a random number.
  float pick() const { return lo == hi ? lo : fx_frand_range(lo, hi); }
};
// Velocities are picked in the emitter's own axes and turned later, while offsets are added in
// world axes.
struct rain_row {
  uint8_t count_min, count_max, life_min, life_max;
  range vel[3], off[3], bounce, gravity;
};
// A bounce above 1 sends a piece up faster than it came down.
constexpr rain_row kRain[4] = {
    {20, 20, 10, 19, {{-0.05f, 0.05f}, {0, 0.2f}, {-0.2f, -0.1f}}, {{0, 0}, {0, 0.7f}, {0, 0}}, {0.7f, 1.3f},
     {0.06f, 0.06f}},
    {100, 100, 10, 19, {{-0.1f, 0.1f}, {0, 0.2f}, {-0.2f, -0.1f}}, {{-0.5f, 0.5f}, {0, 0.1f}, {-0.8f, -0.5f}},
     {0.7f, 1.3f}, {0.06f, 0.06f}},
    {8, 12, 9, 14, {{-0.2f, 0.2f}, {0, 0.23f}, {-0.35f, -0.2f}}, {{-2, 2}, {0, 1}, {1.5f, 2}}, {0.7f, 1.3f},
     {0.06f, 0.06f}},
    {100, 100, 10, 19, {{-2, 2}, {0, 1}, {-4, -2}}, {{-5, 5}, {0, 3}, {-8, -5}}, {0.7f, 1.3f}, {0.06f, 0.06f}},
};
struct rain_piece {
  uint8_t life;
  float ground, bounce, gravity;
  vec3 vel, pos;
};
// Types 1 and 3 ask for 100 pieces a call, so two such calls can fill the pool.
constexpr int kRainPieces = 200;
struct rain_field {
  rain_piece p[kRainPieces];
  int32_t near;
  display_object *obj;
  uint32_t generation;
};
rain_field g_rain;

// A reused object can have the same address, so the generation must match too.
bool rain_live() { return g_rain.obj && g_rain.obj->header && g_rain.obj->generation == g_rain.generation; }

// Returns 0 even when the pool is empty, which keeps the object ready for further additions.
int32_t rain_update(display_object *) {
  for (rain_piece &q : g_rain.p) {
    if (!q.life) continue;
    q.pos.x += q.vel.x;
    q.pos.y += q.vel.y;
    q.pos.z += q.vel.z;
    q.vel.y -= q.gravity;
    // The fall speed already includes this frame's gravity. Landing at -0.2 with bounce 0.7 leaves
    // 0.14 upward.
    if (q.pos.y < q.ground) {
      q.pos.y = q.ground;
      q.vel.y = -(q.vel.y * q.bounce);
    }
    // Only a piece with little vertical speed draws the random number, and about 1 in 128 of those
    // throws a type 2 burst that drifts with the piece.
    if (q.vel.y > -0.1f && q.vel.y < 0.1f && (fx_rand_mod(32768) & 127) == 0) fx_spawn_debris_burst(&q.pos, &q.vel, 2);
    q.life--;
  }
  pose cam;
  gfx_get_active_camera_pose(&cam);
  vec3 c, rot, mv;
  fx_links_get().crusher_get(&c, &rot, &mv, 0);
  const float dx = cam.pos.x - c.x, dy = cam.pos.y - c.y, dz = cam.pos.z - c.z;
  // 324 is 18 squared, so the distance is compared without a root. The draw uses the result to
  // choose ribbons over plain lines.
  g_rain.near = dx * dx + dy * dy + dz * dz < 324 ? 1 : 0;
  return 0;
}
void rain_draw(display_object *) {
  const fx_links &l = fx_links_get();
  for (const rain_piece &q : g_rain.p) {
    if (!q.life) continue;
    if (g_rain.near) {
      const vec3 pts[2] = {{q.pos.x - 1.2f * q.vel.x, q.pos.y - 1.2f * q.vel.y, q.pos.z - 1.2f * q.vel.z}, q.pos};
      const float widths[2] = {0.02f, 0.02f};
      const uint32_t colours[2] = {0xFFFF7D00, 0x00FFA000};
      l.ribbon(2, pts, widths, colours, 23, 2);
    } else {
      const vec3 tail{q.pos.x - q.vel.x, q.pos.y - q.vel.y, q.pos.z - q.vel.z};
      l.line(&q.pos, &tail, 0xFFFF7D00, 0x00FFA000, 2);
    }
  }
}
// Clears the pool only if the freed object is still the registered one, so a stale object cannot
// wipe its successor's pieces.
void rain_free(display_object *o) {
  if (g_rain.obj == o && g_rain.generation == o->generation) {
    g_rain.obj = nullptr;
    for (rain_piece &q : g_rain.p) q.life = 0;
    g_rain.near = 0;
  }
}

// Flame emitter ----------------------------------------------------------------------------------

struct flame_state {
  display_object *obj;
  uint32_t generation;
  int32_t mode, firing, aux_a, aux_b;
};
flame_state g_flame;

bool flame_live() { return g_flame.obj && g_flame.obj->header && g_flame.obj->generation == g_flame.generation; }

struct tongue_work {
  uint8_t a, r, g, b;
  int32_t cell, type;
  float turn;
};

// Moves one tongue by its fixed velocity and ends it on the 31st update at the latest. Growing
// from 0.16 by 0.03 a frame, it reaches about 1.09, below the 1.3 limit.
int32_t tongue_update(display_object *o) {
  tongue_work *w = fx_work<tongue_work, 0>(o);
  if (!w) return 1;
  // Ends a tongue that carries neither drawn flag. Frame 0 is exempt because the tongue has not
  // had a chance to be drawn.
  if (o->frame > 0 && !(o->flags & (dobj_drawn_s0 | dobj_drawn_s1))) return 1;
  o->position.x += o->rotation.x;
  o->position.y += o->rotation.y;
  o->position.z += o->rotation.z;
  // Flickers between 96 on even frames and 224 on odd ones, replacing the alpha set at spawn.
  w->a = (o->frame & 1) ? 224 : 96;
  if (o->scale.x < 1.3f) o->scale.x += 0.03f;
  w->turn += 0.07f;
  return ++o->frame > 30 ? 1 : 0;
}
void tongue_draw(display_object *o) {
  const tongue_work *w = fx_work<tongue_work, 0>(o);
  if (!w) return;
  const fx_links &l = fx_links_get();
  const uint32_t c = static_cast<uint32_t>(w->a) << 24 | static_cast<uint32_t>(w->r) << 16 |
                     static_cast<uint32_t>(w->g) << 8 | w->b;
  const float s = o->scale.x;
  const vec3 &p = o->position, &v = o->rotation;
  // Three copies trail the tongue by 0.5, 1 and 1.5 frames of motion, and the fourth sits on it.
  const float back[4] = {0.5f, 1.0f, 1.5f, 0.0f};
  const int blends[4] = {6, 2, 6, 2};
  for (int i = 0; i < 4; i++) {
    const vec3 at{p.x - back[i] * v.x, p.y - back[i] * v.y, p.z - back[i] * v.z};
    l.billboard(&at, w->turn + 0.5f * static_cast<float>(i + 1), s, s, c, w->cell, blends[i]);
  }
}
void spawn_tongue(const display_object *emitter) {
  display_object *o = fx_create(tongue_update, nullptr, tongue_draw, fx_list_effects);
  if (!o) return;
  tongue_work *w = fx_take_work<tongue_work, 0>(o);
  if (!w) return;
  o->position = emitter->position;
  // The velocity is copied here, so turning the emitter later does not bend tongues already in
  // flight.
  o->rotation = {0.4f * emitter->rotation.x, 0.4f * emitter->rotation.y, 0.4f * emitter->rotation.z};
  o->scale = {0.16f, 0.16f, 0};
  o->bias = 1.3f;
  w->a = 255;
  w->r = 255;
  w->g = 200;
  w->b = 100;
  w->cell = 2 + fx_rand_mod(7);
  w->type = 0;
  w->turn = fx_frand() * fx_two_pi;
  o->frame = 0;
}

// Works only in mode 0. While firing, even frames give a dust puff and odd frames a tongue;
// otherwise each frame gives a puff. The frame counter advances only while firing.
int32_t emitter_update(display_object *o) {
  if (g_flame.mode != 0) return 0;
  if (g_flame.firing) {
    const bool odd = (o->frame & 1) != 0;
    o->frame++;
    if (odd) {
      spawn_tongue(o);
      return 0;
    }
  }
  fx_spawn_dust_puff(o->position.x, o->position.y, o->position.z, 4);
  return 0;
}
void emitter_free(display_object *o) {
  if (g_flame.obj == o && g_flame.generation == o->generation) g_flame.obj = nullptr;
}

}  // namespace

display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *dir, int type) {
  fx_record("debris_burst", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("spark burst without a point");
    return nullptr;
  }
  if (type < 0 || type > 2) {
    fx_bad_argument("spark burst type");
    return nullptr;
  }
  display_object *o = fx_create(burst_update, nullptr, nullptr);
  if (!o) return nullptr;
  burst_work *w = fx_take_work<burst_work, 0>(o);
  if (!w) return nullptr;
  const burst_row &b = kBursts[type];
  o->position = *pos;
  o->rotation = dir ? *dir : vec3{0, 0, 0};
  // The update indexes kBursts with this field, so it relies on the range check above.
  o->color = static_cast<uint32_t>(type);
  o->frame = 0;
  for (int i = 0; i < b.groups; i++) {
    w->pieces[i] = static_cast<uint8_t>(fx_rand_between(b.pieces_min, b.pieces_max));
    w->release[i] = static_cast<uint8_t>(fx_rand_between(b.release_min, b.release_max));
  }
  return o;
}

void fx_spawn_debris_rain() {
  fx_record("debris_rain");
  fx_scope scope;
  // The pool is emptied even when the rain object is already live, so a repeated call restarts the
  // rain on the same object.
  for (rain_piece &q : g_rain.p) q.life = 0;
  g_rain.near = 0;
  if (rain_live()) return;
  display_object *o = fx_create(rain_update, rain_free, rain_draw, fx_list_flash);
  if (!o) return;
  // The object's own position is not set here and says nothing about where the pieces are, so it
  // must not decide culling.
  o->flags &= ~dobj_frustum_test;
  g_rain.obj = o;
  g_rain.generation = o->generation;
}

// Fills free pool slots with pieces of one type. Nothing is added unless the rain object is live,
// and pieces that find no free slot are dropped.
void fx_debris_rain_add(const vec3 *from, const vec3 *to, const vec3 *rot, int type) {
  fx_record("debris_rain_add", from ? from->x : 0, from ? from->y : 0, from ? from->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!from || !to) {
    fx_bad_argument("debris rain without its points");
    return;
  }
  if (type < 0 || type > 3) {
    fx_bad_argument("debris rain type");
    return;
  }
  if (!rain_live()) return;
  const rain_row &r = kRain[type];
  const vec3 d{to->x - from->x, to->y - from->y, to->z - from->z};
  matrix44 m;
  const vec3 zero{0, 0, 0}, no_turn{0, 0, 0};
  g_math.pose_zxy(&m, &zero, rot ? rot : &no_turn);
  ground_hit g{};
  // One probe at the start point serves all pieces of this call. Without a hit the floor is so low
  // that they never bounce.
  const float ground = fx_links_get().ground_probe(from->x, from->y, from->z, nullptr, &g) ? g.height : -1e30f;
  int n = fx_rand_between(r.count_min, r.count_max);
  if (r.count_min == r.count_max) n = r.count_min;
  for (rain_piece &q : g_rain.p) {
    if (n <= 0) break;
    if (q.life) continue;
    vec3 v{r.vel[0].pick(), r.vel[1].pick(), r.vel[2].pick()};
    g_math.transform1(&m, &v);
    // Each axis is scaled by 1 plus the distance to the target on that axis: v.z -0.15 with d.z 2
    // gives -0.45, and a distance of -1 stops that axis.
    q.vel = {v.x * (1 + d.x), v.y * (1 + d.y), v.z * (1 + d.z)};
    q.pos = {from->x + r.off[0].pick(), from->y + r.off[1].pick(), from->z + r.off[2].pick()};
    q.ground = ground;
    q.bounce = r.bounce.pick();
    q.gravity = r.gravity.pick();
    // Life 0 marks a free slot, so a new piece needs at least 1.
    q.life = static_cast<uint8_t>(std::max(1, fx_rand_between(r.life_min, r.life_max)));
    --n;
  }
}

int fx_debris_rain_live() {
  if (!rain_live()) return 0;
  int n = 0;
  for (const rain_piece &q : g_rain.p) n += q.life != 0;
  return n;
}
int fx_debris_rain_near() { return rain_live() ? g_rain.near : 0; }

display_object *fx_flame_start() {
  fx_record("flame_start");
  fx_scope scope;
  if (flame_live()) return nullptr;
  display_object *o = fx_create(emitter_update, emitter_free, nullptr);
  if (!o) return nullptr;
  // Mode, firing and aux_a are reset, so set them after the start; aux_b survives.
  g_flame = {o, o->generation, 0, 0, 0, g_flame.aux_b};
  o->frame = 0;
  return o;
}
void fx_flame_stop() {
  if (flame_live()) fx_remove(g_flame.obj);
  // Dropping the pointer here makes the emitter count as gone at once, whenever its free callback
  // runs.
  g_flame.obj = nullptr;
}
void fx_flame_set_pos(float x, float y, float z) {
  if (flame_live()) g_flame.obj->position = {x, y, z};
}
void fx_flame_set_dir(float x, float y, float z) {
  if (flame_live()) g_flame.obj->rotation = {x, y, z};
}
void fx_flame_set_mode(int mode) { g_flame.mode = mode; }
// In mode 1 each call with a nonzero value spawns one tongue directly, since the emitter's update
// does nothing then. In mode 0 the update reads the stored flag.
void fx_flame_set_firing(int on) {
  g_flame.firing = on;
  if (on && g_flame.mode == 1 && flame_live()) {
    fx_scope scope;
    spawn_tongue(g_flame.obj);
  }
}
void fx_flame_set_aux_a(int v) { g_flame.aux_a = v; }
void fx_flame_set_aux_b(int v) { g_flame.aux_b = v; }
