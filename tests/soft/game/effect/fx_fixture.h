// Test helpers for the effects: the real object and work pools on recording devices, the effects'
// links replaced by recording fakes (batcher, models, sound, collision, camera hook, post, game
// flow), the runtime generator seeded.
#pragma once
#include "dlist_fixture.h"

#include "effect/fx.h"
#include "effect/fx_local.h"
#include "platform/crt/rand.h"

#include <cstring>
#include <string>
#include <vector>

struct fx_prim {
  char kind;  // b billboard, q oriented quad, r ribbon, s bent quad
  vec3 p;
  float angle, hh, hw;
  uint32_t color;
  int cell, blend;
  int screen;
};
struct fx_fake_state {
  std::vector<fx_prim> prims;
  std::vector<int> sounds;
  std::vector<uint32_t> surface_sounds;
  std::vector<matrix44> worlds;
  std::vector<model_handle> models;           // plain and tinted draws
  std::vector<float> tint_alpha;
  std::vector<std::string> cull;              // "none", "cw"
  std::vector<std::pair<float, int>> fovs;     // fov, screen
  std::vector<uint32_t> afterimages;
  int hooks = 0;
  void (*hook)(pose *) = nullptr;
  int scene_mode = 0, stage = 0, frame = 100;
  int ground_found = 1;
  float ground = 0;
  int screen = 0;
};
inline fx_fake_state g_fx;

namespace fx_fakes {
inline void billboard(const vec3 *p, float a, float hh, float hw, uint32_t c, int cell, int32_t blend) {
  g_fx.prims.push_back({'b', *p, a, hh, hw, c, cell, blend, g_fx.screen});
}
inline void quad_rot(const vec3 *p, const vec3 *, float hh, float hw, uint32_t c, int cell, int32_t blend) {
  g_fx.prims.push_back({'q', *p, 0, hh, hw, c, cell, blend, g_fx.screen});
}
inline void ribbon(int, const vec3 *pts, const float *w, const uint32_t *c, int cell, int32_t blend) {
  g_fx.prims.push_back({'r', pts[0], 0, w[0], w[1], c[0], cell, blend, g_fx.screen});
}
inline void bent_quad(const vec3 *p, const vec3 *, float h, float w, uint32_t c, int cell, int32_t blend) {
  g_fx.prims.push_back({'s', *p, 0, h, w, c, cell, blend, g_fx.screen});
}
inline void set_world(const matrix44 *m) { g_fx.worlds.push_back(*m); }
inline void model_draw(model_handle h) { g_fx.models.push_back(h); }
inline void model_draw_tinted(model_handle h, float, float, float, float a, int) {
  g_fx.models.push_back(h);
  g_fx.tint_alpha.push_back(a);
}
inline void cull_none() { g_fx.cull.push_back("none"); }
inline void cull_cw() { g_fx.cull.push_back("cw"); }
inline model_handle find_model(const char *pack, const char *name) {
  // A made-up handle per name: pack letter and the name's last character.
  return static_cast<model_handle>(pack[0]) << 24 | static_cast<model_handle>(name[std::strlen(name) - 1]);
}
inline int play_se(int id) {
  g_fx.sounds.push_back(id);
  return 1;
}
inline void surface_sound(uint32_t kind, const vec3 *) { g_fx.surface_sounds.push_back(kind); }
inline int ground_probe(float, float, float, const display_object *, ground_hit *out) {
  out->height = g_fx.ground_found ? g_fx.ground : 0.0f;
  return g_fx.ground_found;
}
inline void set_fx_hook(int, void (*h)(pose *)) {
  g_fx.hooks++;
  g_fx.hook = h;
}
inline void set_screen_fov(float fov, screen_id s) { g_fx.fovs.push_back({fov, static_cast<int>(s)}); }
inline void set_afterimage(uint32_t level) { g_fx.afterimages.push_back(level); }
inline int32_t scene_mode_flag() { return g_fx.scene_mode; }
inline int stage_id() { return g_fx.stage; }
inline int frame_count() { return g_fx.frame; }
}  // namespace fx_fakes

inline fx_links fx_recording_links() {
  using namespace fx_fakes;
  return fx_links{billboard,     quad_rot,   ribbon,       bent_quad,      set_world,       model_draw,
                  model_draw_tinted, cull_none, cull_cw,    find_model,     play_se,         surface_sound,
                  ground_probe,  set_fx_hook, set_screen_fov, set_afterimage, scene_mode_flag, stage_id,
                  frame_count};
}

class fx_test : public dlist_test {
protected:
  void SetUp() override {
    dlist_test::SetUp();
    g_fx = fx_fake_state{};
    const fx_links l = fx_recording_links();
    fx_set_links(&l);
    crt_srand(1);
    fx_impact_pool_reset();
    fx_surface_feedback_reset();
    fx_gunfire_phase_reset();
    fx_all_calls_clear();
    look(0, {0, 0, -10}, 0);
    start_objects_ = live_objects();
  }
  void TearDown() override {
    fx_set_links(nullptr);
    dlist_test::TearDown();
  }
  static int live_objects() { return dlist_object_count - dlist_free_object_count(); }
  int new_objects() const { return live_objects() - start_objects_; }
  // Every live object of the effects' lists, in list order.
  static std::vector<display_object *> objects() {
    std::vector<display_object *> out;
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      for (display_object *o = h->first; o; o = o->next) out.push_back(o);
    return out;
  }
  // Runs a spawn and returns the object it made in `list` (any list for 0); null when none.
  template <class F> static display_object *spawn(F f, uint32_t list = 0) {
    const std::vector<display_object *> before = objects();
    f();
    for (display_object *o : objects()) {
      bool old = false;
      for (display_object *b : before) old = old || b == o;
      if (!old && (list == 0 || o->list_id == list)) return o;
    }
    return nullptr;
  }
  // One frame's update and the draws of both screens (the batcher fake notes the screen).
  static void frame(bool draw = true) {
    dlist_update();
    if (!draw) return;
    for (int s = 0; s < 2; s++) draw_screen(s);
  }
  static void draw_screen(int s) {
    g_fx.screen = s;
    for (display_object *o : objects())
      if (o->draw) o->draw(o);
  }
  // Still the same live object (a freed record is cleared and a reused one has a new generation).
  static bool alive(const display_object *o, uint32_t generation) {
    return o->header != nullptr && o->generation == generation;
  }
  // Updates until the object ends; the number of updates (at most `limit`).
  static int updates_until_end(display_object *o, int limit = 1000) {
    const uint32_t g = o->generation;
    int n = 0;
    while (alive(o, g) && n < limit) {
      dlist_update();
      ++n;
    }
    return n;
  }
  // Calls of a name among every recorded call (from effects too).
  static int calls(const char *name) {
    int n = 0;
    for (int i = 0; i < fx_all_call_count(); i++) n += std::strcmp(fx_all_call_at(i)->name, name) == 0;
    return n;
  }
  static std::vector<fx_call> calls_of(const char *name) {
    std::vector<fx_call> out;
    for (int i = 0; i < fx_all_call_count(); i++)
      if (std::strcmp(fx_all_call_at(i)->name, name) == 0) out.push_back(*fx_all_call_at(i));
    return out;
  }
  static int prims(char kind, int cell = -1, int screen = -1) {
    int n = 0;
    for (const fx_prim &p : g_fx.prims)
      n += p.kind == kind && (cell < 0 || p.cell == cell) && (screen < 0 || p.screen == screen);
    return n;
  }
  int start_objects_ = 0;
};
