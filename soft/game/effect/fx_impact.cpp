// Impacts: 23 types of flame, dust and smoke bursts over a shared pool of 20 particle slots, and
// the spray of placed effect emitters.
#include "effect/fx_local.h"

#include "gfx/camera.h"

#include <cstring>

namespace {

// Plays impact bursts as display objects whose particles live in a fixed pool of 20 slots of 10.
// fx_spawn_impact sets up the object and its work block, plays the sound and leaves the slot
// unset; the first update takes a slot and fills it. A table row chosen by type names the update
// and the draw. Updates step through numbered states, moving and fading particles until one is
// nearly transparent, then give the slot back. A full pool ends a burst on its first update.
fx_impact_slot g_slots[20];
int32_t g_in_use[20];

enum class impact_update : uint8_t { dust, chunks, moving, small_puff, faint_puff, fire, small_fire };
enum class impact_draw : uint8_t { smoke_flash, flash_only, fire_balls };

// The colour reaches the screen through build_fire; dust and puff bursts set their particles to
// white themselves.
struct impact_row {
  uint32_t color;
  impact_update update;
  impact_draw draw;
  int32_t sound_class;
};

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Indexed by impact type, so row order matters. The spawn, update and draw functions test for 0-22
// and must change along with the number of rows.
constexpr impact_row kRows[23] = {
    /*0*/ {kWhite, impact_update::dust, impact_draw::smoke_flash, 10},
    /*1*/ {kWhite, impact_update::dust, impact_draw::smoke_flash, 10},
    /*2*/ {kWhite, impact_update::dust, impact_draw::smoke_flash, 10},
    /*3*/ {kWhite, impact_update::chunks, impact_draw::smoke_flash, 10},
    /*4*/ {kWhite, impact_update::dust, impact_draw::smoke_flash, 10},
    /*5*/ {kWhite, impact_update::chunks, impact_draw::smoke_flash, 10},
    /*6*/ {kWhite, impact_update::dust, impact_draw::smoke_flash, 10},
    /*7*/ {kWhite, impact_update::dust, impact_draw::smoke_flash, 10},
    /*8*/ {0xFF907D49, impact_update::fire, impact_draw::fire_balls, 1},
    /*9*/ {0xFF695730, impact_update::fire, impact_draw::fire_balls, 1},
    /*10*/ {kWhite, impact_update::fire, impact_draw::fire_balls, 1},
    /*11*/ {kWhite, impact_update::small_puff, impact_draw::smoke_flash, 10},
    /*12*/ {kWhite, impact_update::small_puff, impact_draw::smoke_flash, 10},
    /*13*/ {kWhite, impact_update::small_puff, impact_draw::smoke_flash, 12},
    /*14*/ {kWhite, impact_update::small_puff, impact_draw::smoke_flash, 12},
    /*15*/ {kWhite, impact_update::fire, impact_draw::fire_balls, 7},
    /*16*/ {0xFF907D49, impact_update::small_fire, impact_draw::fire_balls, 1},
    /*17*/ {0xFF695730, impact_update::small_fire, impact_draw::fire_balls, 1},
    /*18*/ {kWhite, impact_update::small_fire, impact_draw::fire_balls, 1},
    /*19*/ {kWhite, impact_update::small_fire, impact_draw::fire_balls, 7},
    /*20*/ {kWhite, impact_update::faint_puff, impact_draw::flash_only, 12},
    /*21*/ {kWhite, impact_update::moving, impact_draw::smoke_flash, 10},
    /*22*/ {kWhite, impact_update::small_puff, impact_draw::smoke_flash, 12},
};

// Lens dust colour by type 8-19; -1 none.
constexpr int8_t kLensDust[12] = {0, 1, 2, -1, -1, -1, -1, 2, 0, 1, 2, 2};

// The ring puff type of a fire burst.
int ring_puff(int type) {
  if (type == 8 || type == 16) return 26;
  if (type == 9 || type == 17) return 25;
  return 27;
}

// On success the state moves to 1, letting the caller fall through and build in the same update.
// On failure the slot is -1 and the caller ends the burst.
bool take_slot(fx_impact_work *w, int count) {
  w->slot = fx_impact_slot_take();
  if (w->slot < 0) return false;
  w->count = static_cast<int16_t>(count);
  w->state = 1;
  return true;
}

// Setting -1 makes a second call harmless. The update releases at the end and the free callback
// releases again, by which time another effect could own that slot.
void release_slot(fx_impact_work *w) {
  if (w->slot >= 0) fx_impact_slot_release(w->slot);
  w->slot = -1;
}

// Clamps at 0 where a plain byte subtraction would wrap: 5 less 10 gives 0, not 251.
uint8_t lower(uint8_t v, int by) { return static_cast<uint8_t>(v > by ? v - by : 0); }

// Dust bursts (plain, with chunks, moving): steps 0-3; 1 when ended.
int update_dust(display_object *o, fx_impact_work *w, impact_update kind) {
  const bool chunks = kind == impact_update::chunks;
  // The cases fall through on purpose, so the first update takes the slot, builds the particles
  // and already moves them once.
  switch (w->state) {
    case 0:
      if (!take_slot(w, 4)) return 1;
      if (!chunks) w->splash |= 1;
      [[fallthrough]];
    case 1: {
      pose cam, prev;
      gfx_get_active_camera_pose(&cam);
      float rise_extra = 0;
      if (kind == impact_update::moving) {
        gfx_get_camera_prev_pose(&prev, gfx_get_active_camera());
        // The camera's climb since its previous pose is added to the particles' speed. It is
        // sampled once, when the burst is built.
        rise_extra = cam.pos.y - prev.pos.y;
      }
      // A quarter turn from the camera's yaw gives a level axis across the view, along which the
      // first two particles sit on either side.
      const float yaw = cam.rot.y + fx_pi / 2;
      const vec3 right{fx_sin(yaw), 0, fx_cos(yaw)};
      // Two particles go to the sides, one slightly up and one high and half as large again. kUp
      // also scales the rise, so the side pair gets no climb of its own.
      static constexpr float kSide[4] = {1, -1, 0, 0}, kUp[4] = {0, 0, 0.3f, 1.5f}, kScale[4] = {1, 1, 1, 1.5f};
      const float base = chunks ? 1.0f : (kind == impact_update::moving ? 3.2f : 0.7f);
      const float spread = kind == impact_update::moving ? 1.2f : 0.4f;
      fx_impact_slot *s = fx_impact_slot_get(w->slot);
      model_handle bits[3] = {mdl_no_model, mdl_no_model, mdl_no_model};
      if (chunks) {
        static const char *kBits[3] = {"ZL_BP01", "ZL_BP02", "ZL_BP03"};
        for (int k = 0; k < 3; k++) bits[k] = fx_links_get().find_model("GUNS", kBits[k]);
      }
      for (int i = 0; i < 4; i++) {
        fx_impact_particle &p = s->p[i];
        const float r = 1 + fx_frand() * 0.5f;
        p.pos = {o->position.x + right.x * kSide[i] * r, o->position.y + kUp[i] * r,
                 o->position.z + right.z * kSide[i] * r};
        p.vel = {0, (0.02f + fx_frand() * 0.03f) * kUp[i] + rise_extra, 0};
        p.size = (base + fx_frand() * spread) * kScale[i];
        p.age = 0;
        p.a = p.r = p.g = p.b = 255;
        p.spin = fx_frand() * fx_two_pi;
        // Every particle also leaves a separate, still puff of the same size at its starting
        // point.
        fx_spawn_puff(p.pos.x, p.pos.y, p.pos.z, 0, 0, 0, p.size, 8);
        if (chunks) fx_spawn_debris(p.pos.x, p.pos.y, p.pos.z, nullptr, static_cast<int>(bits[fx_rand_mod(3)]), 4);
      }
      if (!chunks) w->splash |= 2;
      w->state = 2;
    }
      [[fallthrough]];
    case 2: {
      fx_impact_slot *s = fx_impact_slot_get(w->slot);
      for (int i = 0; i < w->count; i++) {
        fx_impact_particle &p = s->p[i];
        p.pos.y += p.vel.y;
        // Ten steps of growth take alpha from 255 to 235, then it drops by 10 a step. It reaches 5
        // on step 33, below the limit of 8, and the burst ends.
        if (p.age < 10) {
          p.size += 0.08f;
          p.a = lower(p.a, 2);
          p.age++;
        } else {
          p.spin += 0.03f;
          p.a = lower(p.a, 10);
        }
        if (p.a < 8) {
          w->state = 3;
          break;
        }
      }
      // The frame counter rises after the update, so this adds one dust puff in each of the first
      // five updates, or six with chunks.
      if (o->frame < (chunks ? 6 : 5)) fx_spawn_dust_puff(o->position.x, o->position.y, o->position.z, 2);
      if (w->state != 3) return 0;
    }
      [[fallthrough]];
    default: release_slot(w); return 1;
  }
}

// Small and faint puffs: steps 0-3.
int update_puff(display_object *o, fx_impact_work *w, bool faint) {
  switch (w->state) {
    case 0:
      if (!take_slot(w, 2)) return 1;
      [[fallthrough]];
    case 1: {
      vec3 at = o->position;
      if (faint) {
        pose cam;
        gfx_get_active_camera_pose(&cam);
        const float a = cam.rot.y, s = fx_sin(a), c = fx_cos(a);
        at = {at.x - 0.5f * s * c, at.y - 0.5f * s, at.z - 0.5f * c * c};
      }
      fx_impact_slot *s = fx_impact_slot_get(w->slot);
      for (int i = 0; i < 2; i++) {
        fx_impact_particle &p = s->p[i];
        p.pos.x = at.x + fx_frand_signed(0.35f);
        p.pos.y = at.y + fx_frand_signed(0.35f);
        p.pos.z = at.z + fx_frand_signed(0.35f);
        p.vel = {0, faint ? 0.001f + fx_frand() * 0.004f : 0.02f + fx_frand() * 0.03f, 0};
        p.size = faint ? 0.3f + fx_frand() * 0.2f : 0.8f + fx_frand() * 0.2f;
        p.age = 0;
        p.a = faint ? 128 : 208;
        p.r = p.g = p.b = 255;
        p.spin = fx_frand() * fx_two_pi;
      }
      w->state = 2;
    }
      [[fallthrough]];
    case 2: {
      fx_impact_slot *s = fx_impact_slot_get(w->slot);
      for (int i = 0; i < w->count; i++) {
        fx_impact_particle &p = s->p[i];
        p.pos.y += p.vel.y;
        // Growth lasts six steps, for ages 0-5, and then the fade quickens. A small puff goes from
        // 208 to 178 and ends on step 17; a faint one goes from 128 to 98 and ends on step 12.
        if (p.age > 5) {
          if (p.age < 10) p.age++;
          p.a = lower(p.a, 16);
          p.spin += 0.03f;
        } else {
          p.size += 0.08f;
          p.a = lower(p.a, 5);
          p.age++;
        }
        if (p.a < 16) {
          w->state = 3;
          break;
        }
      }
      if (w->state != 3) return 0;
    }
      [[fallthrough]];
    default: release_slot(w); return 1;
  }
}

// height, size and spread set the base of the column; step, shrink and rise are multiplied by the
// particle's index.
struct fire_shape {
  float height, step, size, spread, shrink, rise;
};

// Higher indexes start higher, smaller and, on the whole, faster, while particle 0 starts with no
// speed. Callers pass the index within the slot, so particles added later continue the same
// column.
void build_fire(display_object *o, fx_impact_particle &p, int i, const fire_shape &f) {
  p.pos = {o->position.x + fx_frand_signed(0.2f), o->position.y + f.height + fx_frand() * 0.2f + f.step * i,
           o->position.z + fx_frand_signed(0.2f)};
  p.vel = {0, (0.05f + fx_frand() * 0.05f) * f.rise * i, 0};
  p.size = f.size + fx_frand() * f.spread - f.shrink * i;
  p.age = i == 0 ? 41 : 40 + fx_rand_mod(2);
  p.a = 255;
  // Each channel is darkened separately by 0 to 14, so particles of one burst differ slightly in
  // tint.
  p.r = lower(static_cast<uint8_t>(o->color >> 16), fx_rand_mod(15));
  p.g = lower(static_cast<uint8_t>(o->color >> 8), fx_rand_mod(15));
  p.b = lower(static_cast<uint8_t>(o->color), fx_rand_mod(15));
  p.spin = fx_frand() * fx_two_pi;
}

// Fading of both fire bursts: 1 once a particle's alpha fell below `end`.
bool fade_fire(display_object *o, fx_impact_work *w, int by, int end) {
  fx_impact_slot *s = fx_impact_slot_get(w->slot);
  bool ended = false;
  for (int i = 0; i < w->count; i++) {
    fx_impact_particle &p = s->p[i];
    p.pos.x += p.vel.x;
    p.pos.y += p.vel.y;
    p.pos.z += p.vel.z;
    // Speed drops after the move, so particles rise, slow down and then sink.
    p.vel.y -= 0.01f;
    // Fading waits for frame 11. At 10 a step alpha falls from 255 to 5 in 25 steps, ending a
    // large fire on update 36; at 16 it reaches 15 in 15 steps, ending a small one on update 26.
    if (o->frame > 10) {
      p.a = lower(p.a, by);
      if (p.a < end) ended = true;
    }
  }
  return ended;
}

// Steps 0 and 1 of both fire bursts: the slot, the first two particles and the light streak;
// false without a slot.
bool start_fire(display_object *o, fx_impact_work *w, const fire_shape &first) {
  // State 1 means the slot is already held, so only state 0 takes one.
  if (w->state == 0) {
    if (!take_slot(w, 2)) return false;
    w->spare = 0;
  }
  fx_impact_slot *s = fx_impact_slot_get(w->slot);
  for (int i = 0; i < 2; i++) build_fire(o, s->p[i], i, first);
  fx_spawn_streak(&o->position, nullptr, 1.0f, 1);
  w->state = 2;
  return true;
}

int update_fire(display_object *o, fx_impact_work *w) {
  switch (w->state) {
    case 0:
    case 1:
      if (!start_fire(o, w, {1.7f, 0.8f, 3.3f, 0.7f, 0.1f, 0.7f})) return 1;
      [[fallthrough]];
    case 2: {
      static constexpr float kRing[3] = {1.5f, 3.0f, 6.0f};
      const int t = ring_puff(o->type);
      for (float ring : kRing) {
        // The puff size also sets the distance: sizes 1.5, 3 and 6 land 1.75, 2.5 and 4 units out.
        // All 18 puffs come in one update, since the state then moves to 3.
        const float radius = ring + 2;
        for (int k = 0; k < 6; k++) {
          const float a = k * (fx_pi / 3);
          fx_spawn_puff(o->position.x + radius * fx_sin(a) * 0.5f, o->position.y + fx_frand() * 0.4f,
                        o->position.z + radius * fx_cos(a) * 0.5f, 0, 0, 0, ring, t);
        }
      }
      w->state = 3;
    }
      [[fallthrough]];
    case 3:
      // Particles join three at a time, 2 to 5 to 8. The next three would pass the slot's ten, so
      // the third update starts the fade instead.
      if (w->count + 3 <= 10) {
        fx_impact_slot *s = fx_impact_slot_get(w->slot);
        for (int i = w->count; i < w->count + 3; i++) build_fire(o, s->p[i], i, {1.7f, 0.61f, 3.0f, 0.6f, 0.2f, 0.5f});
        w->count = static_cast<int16_t>(w->count + 3);
        return 0;
      }
      w->state = 4;
      [[fallthrough]];
    case 4:
      if (!fade_fire(o, w, 10, 10)) return 0;
      w->state = 5;
      [[fallthrough]];
    default: release_slot(w); return 1;
  }
}

int update_small_fire(display_object *o, fx_impact_work *w) {
  switch (w->state) {
    case 0:
    case 1:
      if (!start_fire(o, w, {1.4f, 0.85f, 2.0f, 0.5f, 0.1f, 0.6f})) return 1;
      [[fallthrough]];
    case 2: {
      fx_impact_slot *s = fx_impact_slot_get(w->slot);
      const int n = w->count;
      for (int i = n; i < n + 2; i++) build_fire(o, s->p[i], i, {1.4f, 0.61f, 2.0f, 0.5f, 0.25f, 0.35f});
      // The count grows 2, 4, 6 over two updates, and the third goes on to the fade.
      if (n <= 4) {
        w->count = static_cast<int16_t>(n + 2);
        return 0;
      }
      w->state = 3;
    }
      [[fallthrough]];
    case 3:
      if (!fade_fire(o, w, 16, 16)) return 0;
      w->state = 4;
      [[fallthrough]];
    default: release_slot(w); return 1;
  }
}

int32_t impact_update_fn(display_object *o) {
  fx_scope scope;
  fx_impact_work *w = fx_work<fx_impact_work, 0>(o);
  if (!w || o->type < 0 || o->type > 22) return 1;
  // Cleared before every update, so a splash set while building shows for a single frame.
  w->splash = 0;
  int ended = 0;
  switch (kRows[o->type].update) {
    case impact_update::dust:
    case impact_update::chunks:
    case impact_update::moving: ended = update_dust(o, w, kRows[o->type].update); break;
    case impact_update::small_puff: ended = update_puff(o, w, false); break;
    case impact_update::faint_puff: ended = update_puff(o, w, true); break;
    case impact_update::fire: ended = update_fire(o, w); break;
    case impact_update::small_fire: ended = update_small_fire(o, w); break;
  }
  // Returning 1 ends the object, and the same value covers a missing work block or a type out of
  // range.
  if (ended) return 1;
  o->frame++;
  return 0;
}

// Covers an object removed before its burst has ended, whose slot would otherwise stay taken.
void impact_free_fn(display_object *o) {
  if (fx_impact_work *w = fx_work<fx_impact_work, 0>(o)) release_slot(w);
}

void impact_draw_fn(display_object *o) {
  const fx_impact_work *w = fx_work<fx_impact_work, 0>(o);
  if (!w || o->type < 0 || o->type > 22) return;
  const fx_links &l = fx_links_get();
  // Dust without chunks sets both bits in its first update, so the 6-unit and 4-unit quads appear
  // together.
  if (w->splash & 1) l.bent_quad(&o->position, nullptr, 6.0f, 6.0f, 0xC0FF8000, 22, 2);
  if (w->splash & 2) l.bent_quad(&o->position, nullptr, 4.0f, 4.0f, 0xC0FF8000, 22, 2);
  const fx_impact_slot *s = fx_impact_slot_get(w->slot);
  // Before the first update the slot is -1, the lookup gives null and no particle is drawn.
  if (!s) return;
  const int n = w->count < 0 ? 0 : (w->count > 10 ? 10 : w->count);
  auto argb = [](const fx_impact_particle &p) {
    return static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.g) << 8 | p.b;
  };
  switch (kRows[o->type].draw) {
    case impact_draw::fire_balls:
      for (int i = 0; i < n; i++) {
        const fx_impact_particle &p = s->p[i];
        // Fire is drawn unrotated and taller than wide, by 0.2 more for each index. The age serves
        // as the cell, 40 or 41.
        l.billboard(&p.pos, 0, p.size + 0.2f * (i + 1), p.size, argb(p), p.age, 6);
      }
      return;
    case impact_draw::smoke_flash:
      for (int i = 0; i < n; i++) {
        const fx_impact_particle &p = s->p[i];
        // A black copy, 1.2 times as large, goes down first for all particles, so the coloured
        // layer lands on top of the smoke.
        l.billboard(&p.pos, p.spin, 1.2f * p.size, 1.2f * p.size, static_cast<uint32_t>(p.a) << 24, 25, 6);
      }
      [[fallthrough]];
    case impact_draw::flash_only:
      for (int i = 0; i < n; i++) {
        const fx_impact_particle &p = s->p[i];
        l.billboard(&p.pos, p.spin, p.size, p.size, argb(p), p.age, 2);
        // Drawing young particles a second time makes them stronger; the extra pass stops at age
        // 9.
        if (p.age < 9) l.billboard(&p.pos, p.spin, p.size, p.size, argb(p), p.age, 2);
      }
      return;
  }
}

}  // namespace

// Also clears the flags of slots that running bursts still hold, so it belongs where no impact is
// alive. Otherwise one slot could serve two bursts.
void fx_impact_pool_reset() {
  std::memset(g_slots, 0, sizeof g_slots);
  std::memset(g_in_use, 0, sizeof g_in_use);
}

// Hands out the lowest free slot, or -1 when all are taken. Old particles are not wiped, so a
// burst must fill every particle it counts.
int fx_impact_slot_take() {
  for (int i = 0; i < 20; i++)
    if (!g_in_use[i]) {
      g_in_use[i] = 1;
      return i;
    }
  return -1;
}

void fx_impact_slot_release(int i) {
  if (i >= 0 && i < 20) g_in_use[i] = 0;
}

// Null for an index out of range, including the -1 of a burst without a slot.
fx_impact_slot *fx_impact_slot_get(int i) { return i >= 0 && i < 20 ? &g_slots[i] : nullptr; }

int fx_impact_slots_in_use() {
  int n = 0;
  for (int32_t f : g_in_use) n += f != 0;
  return n;
}

void fx_spawn_impact(float x, float y, float z, int type) {
  fx_record("impact", x, y, z, static_cast<float>(type));
  fx_scope scope;
  if (type < 0 || type > 22) {
    fx_bad_argument("impact type");
    return;
  }
  display_object *o = fx_create(impact_update_fn, impact_free_fn, impact_draw_fn, fx_list_effects);
  if (!o) return;
  fx_impact_work *w = fx_take_work<fx_impact_work, 0>(o);
  // Without a block fx_take_work has already freed the object, so o must not be touched here.
  if (!w) return;
  o->type = type;
  o->color = kRows[type].color;
  o->position = {x, y, z};
  o->bias = 4.0f;
  o->frame = 0;
  w->state = 0;
  w->count = 10;
  // The block comes zeroed and 0 is a real slot. Without the -1, freeing the object before its
  // first update would release slot 0 under another burst.
  w->slot = -1;
  const float d2 = fx_play_graded_sound(&o->position, kRows[type].sound_class);
  // The limit 30.25 is 5.5 squared. The type test must precede the lookup, which maps types 8-19
  // to entries 0-11; type 15 reads entry 7 and gets colour 2, while an entry of -1 adds no dust.
  if (d2 < 30.25f && type >= 8 && type <= 19 && kLensDust[type - 8] >= 0) fx_spawn_lens_dust(kLensDust[type - 8]);
}

void fx_emitter_spray(float x, float y, float z, int frame, int type) {
  fx_record("emitter_spray", x, static_cast<float>(frame), static_cast<float>(type));
  fx_scope scope;
  if (type < 0 || type > 2) {
    fx_bad_argument("emitter type");
    return;
  }
  // The puff comes on every fourth frame and is set 0.6 units sideways to the camera's yaw.
  if (frame % 4 == 0) {
    pose cam;
    gfx_get_active_camera_pose(&cam);
    const float angle = -0.5f * fx_pi + cam.rot.y;
    const float scale = 0.8f + fx_frand() * 1.1f;
    fx_spawn_puff(x + fx_sin(angle) * 0.6f, y, z + fx_cos(angle) * 0.6f, 0, 0, 0, scale, type == 1 ? 15 : 10);
    if (type == 2) return;
  }
  // Type 2 consists of that puff alone; types 0 and 1 go on to add dust and haze on every call.
  if (type == 2) return;
  vec3 p{x + fx_frand_signed(1), y + fx_frand() * 0.4f - 0.3f, z + fx_frand_signed(1)};
  fx_spawn_dust_puff(p.x, p.y, p.z, 1);
  // The haze sits 1.2 units above the dust just spawned.
  p.y += 1.2f;
  fx_spawn_heat_haze(&p, 0);
}
