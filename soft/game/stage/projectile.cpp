// Projectile records and impact sounds.
#include "stage/projectile.h"

#include "core/sound.h"
#include "platform/crt/rand.h"
#include "stage/actor_toolkit.h"

namespace {
// Projectiles live in a fixed array whose slots are linked into a used or a free list; allocating
// and freeing move a slot between the two heads without touching the heap. proj_pool_reset has to
// run first, since the free list starts out null and proj_alloc then returns null. The impact
// sounds further down keep no state: a surface kind selects either one fixed sound or a random
// near and far pair.
projectile g_pool[proj_count];
projectile *g_used = nullptr, *g_free = nullptr;
int g_used_count = 0;

bool owned(const projectile *p) { return p >= g_pool && p < g_pool + proj_count; }
}  // namespace

void proj_pool_reset() {
  for (int i = 0; i < proj_count; ++i) {
    g_pool[i] = projectile{};
    g_pool[i].prev = i > 0 ? &g_pool[i - 1] : nullptr;
    g_pool[i].next = i + 1 < proj_count ? &g_pool[i + 1] : nullptr;
  }
  g_free = &g_pool[0];
  g_used = nullptr;
  g_used_count = 0;
}

// Returns null when the pool is exhausted, so callers must check. The new slot becomes the used
// head, which makes a walk from proj_used_first run newest first.
projectile *proj_alloc(int kind, int owner, int weapon, const vec3 *position, const vec3 *velocity) {
  projectile *p = g_free;
  if (!p) return nullptr;
  g_free = p->next;
  if (g_free) g_free->prev = nullptr;
  p->prev = nullptr;
  p->next = g_used;
  if (g_used) g_used->prev = p;
  g_used = p;
  p->in_use = 1;
  p->kind = static_cast<uint8_t>(kind);
  p->owner = static_cast<uint8_t>(owner);
  p->weapon = static_cast<uint8_t>(weapon);
  p->position = position ? *position : vec3{0, 0, 0};
  p->velocity = velocity ? *velocity : vec3{0, 0, 0};
  ++g_used_count;
  return p;
}

void proj_free(projectile *p) {
  // Null, foreign pointers and slots already freed are ignored, so a double free cannot corrupt
  // the lists or the count.
  if (!p || !owned(p) || !p->in_use) return;
  if (p->prev) p->prev->next = p->next;
  else g_used = p->next;
  if (p->next) p->next->prev = p->prev;
  p->in_use = 0;
  p->prev = nullptr;
  // From here `next` leads into the free list; a loop that frees while walking the used list must
  // read `next` beforehand.
  p->next = g_free;
  if (g_free) g_free->prev = p;
  g_free = p;
  --g_used_count;
}

int proj_count_used() { return g_used_count; }
const projectile *proj_used_first() { return g_used; }
const projectile *proj_pool() { return g_pool; }

// Impact sounds ---------------------------------------------------------------------------------

int hit_surface_sound_id(int surface_kind) {
  switch (surface_kind) {
    case 6: return 130;
    case 9: return 121;
    case 10: return 113;
    case 11: return 107;
    case 12: return 97;
    case 13: return 91;
    case 14: return 89;
    case 15: return 95;
    case 16: return 99;
    case 17: return 160;
    case 18: return 87;
    default: return 0;
  }
}

int hit_surface_sound_pair(int surface_kind, int r, int *far_sound) {
  struct pair {
    int near_sound, far_sound;
  };
  static const pair k9[4] = {{121, 125}, {122, 126}, {123, 127}, {124, 128}};
  static const pair k10[4] = {{113, 117}, {114, 118}, {115, 119}, {116, 120}};
  static const pair k11[4] = {{107, 110}, {108, 111}, {109, 112}, {107, 110}};
  static const pair k13[2] = {{91, 92}, {93, 94}};
  static const pair kOther[4] = {{99, 100}, {101, 102}, {103, 104}, {105, 106}};
  // Callers may pass a whole flags word; only its low byte is the kind. 0x10A gives 10, and with r
  // = 6 the index is 6 & 3 = 2, so the pair is 115 and 119.
  const int kind = static_cast<uint8_t>(surface_kind);
  pair p{0, 0};
  switch (kind) {
    case 0: case 1: case 19: case 20: break;
    case 6: p = {130, 131}; break;
    case 9: case 24: p = k9[r & 3]; break;
    case 10: p = k10[r & 3]; break;
    case 11: p = k11[r & 3]; break;
    case 12: p = {97, 98}; break;
    case 13: p = k13[r & 1]; break;
    case 14: p = {89, 90}; break;
    case 15: p = {95, 96}; break;
    case 17: p = {160, 161}; break;
    case 18: p = {87, 88}; break;
    case 23: p = {252, 253}; break;
    default:
      // Kinds without a case share this table, 16 among them; 26 and above stay silent with 0, 0.
      if (kind < 26) p = kOther[r & 3];
      break;
  }
  if (far_sound) *far_sound = p.far_sound;
  return p.near_sound;
}

void hit_surface_sound(int surface_kind) {
  const int id = hit_surface_sound_id(surface_kind);
  if (id) snd_play_se(id);
}

void hit_surface_sound_at(int surface_kind, const vec3 *point) {
  int far_sound = 0;
  // The random number is drawn even for a silent kind or a null point, so each call advances the
  // shared sequence.
  const int near_sound = hit_surface_sound_pair(surface_kind, crt_rand(), &far_sound);
  if (near_sound && point) actor_sound_near_far(near_sound, far_sound, point, 15.0f);
}
