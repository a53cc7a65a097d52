// Test helpers for the effects: the real object and work pools on recording devices, the effects'
// links replaced by recording fakes (batcher, models, sound, collision, camera hook, post, game
// flow), the runtime generator seeded.
#pragma once
#include "dlist_fixture.h"

#include "effect/fx.h"
#include "effect/fx_local.h"
#include "platform/crt/rand.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Lets effects run without their real surroundings: the fakes append what they are called with to
// one global state, g_fx, and answer queries from values a test can set there. The function table
// built from them is installed before each test, after g_fx is set back to its defaults and before
// the effects' own state is reset. A test then spawns an effect, runs frames that update once and
// draw for both screens, and reads the records back. Objects are followed by pointer and
// generation, since their records are reused.
struct fx_prim {
  // Three more letters occur: y from billboard_y, h from refract_quad and f from fan.
  char kind;  // b billboard, q oriented quad, r ribbon, s bent quad
  vec3 p;
  // The meaning depends on the kind. A ribbon stores its first two widths in hh and hw, a fan its
  // length and width, and a refraction quad its top-left inset in angle.
  float angle, hh, hw;
  uint32_t color;
  int cell, blend;
  // Copied from g_fx.screen at the time of the call, so it is right only for draws made through
  // draw_screen.
  int screen;
};
// The members are either records the fakes append to or inputs they return. The defaults are the
// world an effect meets when the test sets nothing: ground found at height 0, frame 100, two
// screens.
struct fx_fake_state {
  std::vector<fx_prim> prims;
  std::vector<int> sounds;
  std::vector<uint32_t> surface_sounds;
  std::vector<matrix44> worlds;
  std::vector<model_handle> models;           // plain and tinted draws
  // Only tinted draws add to this, so its indices do not line up with those of models once plain
  // draws are mixed in.
  std::vector<float> tint_alpha;
  std::vector<std::string> cull;              // "none", "cw"
  std::vector<std::pair<float, int>> fovs;     // fov, screen
  std::vector<uint32_t> afterimages;
  // Counts calls of set_fx_hook, whatever pointer they pass; it is not the number of hooks in
  // place. The last pointer is kept in hook.
  int hooks = 0;
  void (*hook)(pose *) = nullptr;
  int scene_mode = 0, stage = 0, frame = 100;
  int ground_found = 1;
  float ground = 0;
  int ground_kind = 0;
  // Set by draw_screen and not put back, so after a full frame it stays 1, and updates that ask
  // for the current screen then see 1.
  int screen = 0;
  // The larger effects' rows.
  struct env_call {
    int op;
    uint32_t color;
    float start, end, density;
    int frames;
  };
  std::vector<env_call> env;
  struct rect {
    // Only the horizontal extent is kept; fill_rect drops both y values.
    float x1, x2;
    uint32_t color;
    int layer, blend;
  };
  std::vector<rect> rects;
  std::vector<std::pair<pose, int>> poses;
  std::vector<std::string> log;  // "clear 0xFF000000", "fog_end 20", "filter 5 1 -1", ...
  std::vector<fx_prim> hazes;    // refraction quads: hh, hw, insets in angle (top-left)
  // Four entries per refraction quad in the order top-left, bottom-left, bottom-right, top-right,
  // so quad i starts at 4 * i.
  std::vector<float> insets;
  vec3 crusher{0, 0, 40}, crusher_rot{0, 0, 0};
  int area_changed = 0, night = 0, m_flag = 0, screens = 2;
  std::vector<std::pair<vec3, vec3>> lines;
  struct sprite_call {
    int texture;
    float x1, y1, x2, y2, angle;
    uint32_t color;
    int layer, blend;
  };
  std::vector<sprite_call> sprites;
  std::vector<std::pair<vec3, vec3>> casts;  // start, end (200 x the vector)
  int blocked = 0, on_screen = 1, sx = 640, sy = 240;
  vec3 light{0, -1, 0};
  int quads = 0;
  struct band_call {
    float x1, y1, x2, y2, width;
    uint32_t c1, c2;
  };
  std::vector<band_call> bands;
  uint32_t clear = 0xFF102030;
  uint32_t fog_color = 0;
  float fog_end = 80, fog_density = 0.01f;
  int fog_mode = 3;
  // The 2D rows of the binoculars: texts (with the screen drawing them), quads, frames, 2D lines
  // and masks; camera 0's field of view and the screens' camera poses handed out.
  struct text2d {
    int x, y;
    uint32_t color, flags;
    std::string text;
    int screen;
  };
  std::vector<text2d> texts;
  struct shape2d {
    char kind;  // q quad, f frame, l line, m mask (mirrored in `mirrored`)
    float x1, y1, x2, y2;
    uint32_t color;
    int screen, mirrored;
  };
  std::vector<shape2d> shapes;
  float camera_fov = 0.8f;
  pose camera_pose[2] = {{{1, 2, 3}, {0, 0, 0}}, {{1, 2, 3}, {0, 0, 0}}};
};
// The links are plain function pointers with no context argument, so the fakes can reach their
// state only through a global.
inline fx_fake_state g_fx;

namespace fx_fakes {
inline void billboard(const vec3 *p, float a, float hh, float hw, uint32_t c, int cell, int32_t blend) {
  g_fx.prims.push_back({'b', *p, a, hh, hw, c, cell, blend, g_fx.screen});
}
inline void quad_rot(const vec3 *p, const vec3 *, float hh, float hw, uint32_t c, int cell, int32_t blend) {
  g_fx.prims.push_back({'q', *p, 0, hh, hw, c, cell, blend, g_fx.screen});
}
// Keeps just the first point, the first two widths and the first colour, so the caller must pass
// at least that many.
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
// The name must have at least one character. Pack letter A and last character 3 give 0x41000033,
// so two names of one pack that end alike share a handle.
inline model_handle find_model(const char *pack, const char *name) {
  // A made-up handle per name: pack letter and the name's last character.
  return static_cast<model_handle>(pack[0]) << 24 | static_cast<model_handle>(name[std::strlen(name) - 1]);
}
inline int play_se(int id) {
  g_fx.sounds.push_back(id);
  return 1;
}
inline void surface_sound(uint32_t kind, const vec3 *) { g_fx.surface_sounds.push_back(kind); }
// Fills the result in both cases: with no ground the height is 0, but the material is still
// written, cut to 8 bits.
inline int ground_probe(float, float, float, const display_object *, ground_hit *out) {
  out->height = g_fx.ground_found ? g_fx.ground : 0.0f;
  out->material = static_cast<uint8_t>(g_fx.ground_kind);
  return g_fx.ground_found;
}
inline void set_fx_hook(int, void (*h)(pose *)) {
  g_fx.hooks++;
  g_fx.hook = h;
}
inline void set_screen_fov(float fov, screen_id s) { g_fx.fovs.push_back({fov, static_cast<int>(s)}); }
inline void set_afterimage(uint32_t level) { g_fx.afterimages.push_back(level); }
inline void set_scene_tint(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  char t[48];
  std::snprintf(t, sizeof t, "tint %d %d %d %d", r, g, b, a);
  g_fx.log.push_back(t);
}
inline void restore_scene_tint() { g_fx.log.push_back("tint_restore"); }
inline int32_t scene_mode_flag() { return g_fx.scene_mode; }
inline int stage_id() { return g_fx.stage; }
inline int frame_count() { return g_fx.frame; }
// The %g format keeps six significant digits, so the colour 0xFF102030 is logged as 4.27925e+09
// and close colours read alike. Compare clear or fog_color when the exact value matters.
inline void note(const char *what, double v) {
  char b[96];
  std::snprintf(b, sizeof b, "%s %g", what, v);
  g_fx.log.push_back(b);
}
inline void billboard_y(const vec3 *p, float, float hh, float hw, uint32_t c, int cell, int32_t blend) {
  g_fx.prims.push_back({'y', *p, 0, hh, hw, c, cell, blend, g_fx.screen});
}
inline void refract_quad(const vec3 *p, float, float hh, float hw, uint32_t c, int cell, float tl, float bl, float br,
                         float tr) {
  g_fx.prims.push_back({'h', *p, tl, hh, hw, c, cell, 0, g_fx.screen});
  for (float f : {tl, bl, br, tr}) g_fx.insets.push_back(f);
}
inline void set_screen_pose(const pose *p, screen_id s) { g_fx.poses.push_back({*p, static_cast<int>(s)}); }
// Stores the colour as well as logging it, so that get_clear_color hands back what an effect set
// and a save and restore can be tested.
inline uint32_t set_clear_color(uint32_t c) {
  g_fx.clear = c;
  note("clear", c);
  return c;
}
inline void set_fog_color(uint32_t c) {
  g_fx.fog_color = c;
  note("fog_color", c);
}
// Only logged: get_fog reports a start of 0 whatever was set, while colour, end and density do
// read back.
inline void set_fog_start(float v) { note("fog_start", v); }
inline void set_fog_end(float v) {
  g_fx.fog_end = v;
  note("fog_end", v);
}
// Of the parameters only the fourth is logged, or 0 for null, so a non-null array needs at least
// four floats.
inline void filter_slot(int slot, int mode, const float *params) {
  char b[96];
  std::snprintf(b, sizeof b, "filter %d %d %g", slot, mode, params ? params[3] : 0.0);
  g_fx.log.push_back(b);
}
inline void select_scene_target(int sel) { note("scene_target", sel); }
inline void fill_rect(float x1, float, float x2, float, uint32_t c, int layer, int blend) {
  g_fx.rects.push_back({x1, x2, c, layer, blend});
}
inline int crusher_get(vec3 *p, vec3 *r, vec3 *m, int) {
  *p = g_fx.crusher;
  *r = g_fx.crusher_rot;
  *m = {0, 0, 0};
  return 0;
}
inline void env(int op, uint32_t color, float start, float end, float density, int frames) {
  g_fx.env.push_back({op, color, start, end, density, frames});
}
inline int area_changed() { return g_fx.area_changed; }
inline int current_screen() { return g_fx.screen; }
inline uint32_t get_clear_color() { return g_fx.clear; }
inline void get_fog(uint32_t *c, float *s, float *e, float *d, int32_t *m) {
  *c = g_fx.fog_color;
  *s = 0;
  *e = g_fx.fog_end;
  *d = g_fx.fog_density;
  *m = g_fx.fog_mode;
}
inline void set_fog_density(float d) {
  g_fx.fog_density = d;
  note("fog_density", d);
}
// Writes the log only; scene_mode_flag goes on returning the value the test put in
// g_fx.scene_mode.
inline void set_scene_mode(int32_t stage, int32_t mode) {
  char b[64];
  std::snprintf(b, sizeof b, "scene_mode %d %d", stage, mode);
  g_fx.log.push_back(b);
}
inline int32_t night() { return g_fx.night; }
inline void clear_sight_block() { g_fx.log.push_back("sight_block"); }
inline void clear_effect_flag() { g_fx.log.push_back("effect_flag"); }
inline void line(const vec3 *a, const vec3 *b, uint32_t, uint32_t, int32_t) { g_fx.lines.push_back({*a, *b}); }
inline int m_flag() { return g_fx.m_flag; }
inline int screens() { return g_fx.screens; }
// The hit point is the start point even when blocked is set. A cast from (0, 1, 0) along (0, 0, 1)
// is recorded as ending at (0, 1, 200).
inline int ray_cast(const vec3 *s, const vec3 *d, vec3 *out) {
  g_fx.casts.push_back({*s, {s->x + 200 * d->x, s->y + 200 * d->y, s->z + 200 * d->z}});
  *out = *s;
  return g_fx.blocked;
}
inline int to_screen(int, const vec3 *, int *x, int *y) {
  *x = g_fx.on_screen ? g_fx.sx : 0;
  *y = g_fx.on_screen ? g_fx.sy : 0;
  return g_fx.on_screen;
}
inline void sprite(int t, float x1, float y1, float x2, float y2, float a, uint32_t c, int layer, int blend) {
  g_fx.sprites.push_back({t, x1, y1, x2, y2, a, c, layer, blend});
}
inline void band(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2, int, int) {
  g_fx.bands.push_back({x1, y1, x2, y2, w, c1, c2});
}
inline void light0_dir(vec3 *out) { *out = g_fx.light; }
inline int total_width() { return 1280; }
inline void quad4(const fx_corner *, int, int32_t) { g_fx.quads++; }
inline void overlay_states(int on) { note("overlay", on); }
// The length goes into hh and the width into hw, the reverse of the parameter order; cell is 0
// because a fan has none.
inline void fan(const vec3 *p, const vec3 *, float w, float len, uint32_t tip, uint32_t, int32_t blend) {
  g_fx.prims.push_back({'f', *p, 0, len, w, tip, 0, blend, g_fx.screen});
}
// The text is copied into a string, so the caller may reuse its buffer. Colour and flags are
// stored in the opposite order to the parameters.
inline void text_at(int, uint32_t flags, uint32_t color, int x, int y, const char *text) {
  g_fx.texts.push_back({x, y, color, flags, text, g_fx.screen});
}
// Records corners 0 and 2 as the two ends of the box and only the last of the four colours, so a
// gradient cannot be checked from this record.
inline void fill_quad(const prim2d_point c[4], const uint32_t colors[4], int, int) {
  g_fx.shapes.push_back({'q', c[0].x, c[0].y, c[2].x, c[2].y, colors[3], g_fx.screen, 0});
}
inline void frame_rect(float x1, float y1, float x2, float y2, uint32_t color, int, int) {
  g_fx.shapes.push_back({'f', x1, y1, x2, y2, color, g_fx.screen, 0});
}
inline void line2d(float x1, float y1, float x2, float y2, uint32_t color, int) {
  g_fx.shapes.push_back({'l', x1, y1, x2, y2, color, g_fx.screen, 0});
}
inline void mask(float x1, float y1, float x2, float y2, int mirrored, uint32_t color, int) {
  g_fx.shapes.push_back({'m', x1, y1, x2, y2, color, g_fx.screen, mirrored});
}
inline void filter_type(int slot, int type, const float *) {
  char b[64];
  std::snprintf(b, sizeof b, "filter_type %d %d", slot, type);
  g_fx.log.push_back(b);
}
inline float camera_fov(int) { return g_fx.camera_fov; }
// The mask keeps the index within the two poses: 0 and 2 read the first, 1 and 3 the second.
inline void get_camera_pose(pose *out, int s) { *out = g_fx.camera_pose[s & 1]; }
}  // namespace fx_fakes

inline fx_links fx_recording_links() {
  using namespace fx_fakes;
  // Value initialisation makes a link without an assignment below null, so a link newly used by an
  // effect needs its fake entered here.
  fx_links l{};
  l.billboard = billboard;
  l.quad_rot = quad_rot;
  l.ribbon = ribbon;
  l.bent_quad = bent_quad;
  l.set_world = set_world;
  l.model_draw = model_draw;
  l.model_draw_tinted = model_draw_tinted;
  l.cull_none = cull_none;
  l.cull_cw = cull_cw;
  l.find_model = find_model;
  l.play_se = play_se;
  l.surface_sound = surface_sound;
  l.ground_probe = ground_probe;
  l.set_fx_hook = set_fx_hook;
  l.set_screen_fov = set_screen_fov;
  l.set_afterimage = set_afterimage;
  l.scene_mode_flag = scene_mode_flag;
  l.stage_id = stage_id;
  l.frame_count = frame_count;
  l.billboard_y = billboard_y;
  l.refract_quad = refract_quad;
  l.set_screen_pose = set_screen_pose;
  l.set_clear_color = set_clear_color;
  l.set_fog_color = set_fog_color;
  l.set_fog_start = set_fog_start;
  l.set_fog_end = set_fog_end;
  l.filter_slot = filter_slot;
  l.select_scene_target = select_scene_target;
  l.fill_rect = fill_rect;
  l.crusher_get = crusher_get;
  l.env = env;
  l.area_changed = area_changed;
  l.current_screen = current_screen;
  l.get_clear_color = get_clear_color;
  l.get_fog = get_fog;
  l.set_fog_density = set_fog_density;
  l.set_scene_mode = set_scene_mode;
  l.night = night;
  l.clear_sight_block = clear_sight_block;
  l.clear_effect_flag = clear_effect_flag;
  l.overlay_states = overlay_states;
  l.ray_cast = ray_cast;
  l.to_screen = to_screen;
  l.sprite = sprite;
  l.light0_dir = light0_dir;
  l.total_width = total_width;
  l.quad4 = quad4;
  l.band = band;
  l.line = line;
  l.m_flag = m_flag;
  l.screens = screens;
  l.fan = fan;
  l.text_at = text_at;
  l.fill_quad = fill_quad;
  l.frame_rect = frame_rect;
  l.line2d = line2d;
  l.mask = mask;
  l.filter_type = filter_type;
  l.camera_fov = camera_fov;
  l.get_camera_pose = get_camera_pose;
  l.set_scene_tint = set_scene_tint;
  l.restore_scene_tint = restore_scene_tint;
  return l;
}

class fx_test : public dlist_test {
protected:
  // The base runs first because the object counts and the camera call further down build on it.
  // The effects keep state of their own between tests, hence the row of resets.
  void SetUp() override {
    dlist_test::SetUp();
    g_fx = fx_fake_state{};
    const fx_links l = fx_recording_links();
    fx_set_links(&l);
    // A fixed seed makes the random choices of the effects repeat from run to run.
    crt_srand(1);
    fx_impact_pool_reset();
    fx_surface_feedback_reset();
    fx_gunfire_phase_reset();
    fx_ambient_reset();
    fx_ambient_fade_reset();
    fx_all_calls_clear();
    // Tests that measure distance count from this position.
    look(0, {0, 0, -10}, 0);
    // Taken last, so that objects already living at the end of the setup do not count as new.
    start_objects_ = live_objects();
  }
  void TearDown() override {
    fx_set_links(nullptr);
    dlist_test::TearDown();
  }
  static int live_objects() { return dlist_object_count - dlist_free_object_count(); }
  // A net count: an object made and freed since the setup cancels out.
  int new_objects() const { return live_objects() - start_objects_; }
  // Every live object of the effects' lists, in list order.
  static std::vector<display_object *> objects() {
    // Returns a copy of the pointers, so a caller can go on looping while the lists change, but
    // must not follow a pointer whose object has been freed meanwhile.
    std::vector<display_object *> out;
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      for (display_object *o = h->first; o; o = o->next) out.push_back(o);
    return out;
  }
  // Runs a spawn and returns the object it made in `list` (any list for 0); null when none.
  template <class F> static display_object *spawn(F f, uint32_t list = 0) {
    // New objects are found by comparing addresses before and after the call. A record freed and
    // reused inside the call therefore passes for an old one, and with several new objects the
    // first in list order wins, not the first made.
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
    // One update serves both screens, so an effect that draws once per screen leaves two records
    // per frame.
    dlist_update();
    if (!draw) return;
    for (int s = 0; s < 2; s++) draw_screen(s);
  }
  static void draw_screen(int s) {
    // Must be set before the draws, since the fakes stamp it on their records.
    g_fx.screen = s;
    // The list is copied once per screen, so a draw routine must not free an object that comes
    // later in it.
    for (display_object *o : objects())
      if (o->draw) o->draw(o);
  }
  // Still the same live object (a freed record is cleared and a reused one has a new generation).
  static bool alive(const display_object *o, uint32_t generation) {
    return o->header != nullptr && o->generation == generation;
  }
  // Updates until the object ends; the number of updates (at most `limit`).
  static int updates_until_end(display_object *o, int limit = 1000) {
    // Remembered up front, because the pool may give the same record to another object, which
    // would otherwise look like this one living on.
    const uint32_t g = o->generation;
    int n = 0;
    // An object freed during the third update gives 3 and one already freed gives 0. A result
    // equal to the limit can mean that it still lives.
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
    // The records are copied, so they stay valid when the call log is cleared.
    for (int i = 0; i < fx_all_call_count(); i++)
      if (std::strcmp(fx_all_call_at(i)->name, name) == 0) out.push_back(*fx_all_call_at(i));
    return out;
  }
  // A negative cell or screen matches all. The records pile up over frames, so one billboard drawn
  // on both screens for three frames counts 6, or 3 with a screen given.
  static int prims(char kind, int cell = -1, int screen = -1) {
    int n = 0;
    for (const fx_prim &p : g_fx.prims)
      n += p.kind == kind && (cell < 0 || p.cell == cell) && (screen < 0 || p.screen == screen);
    return n;
  }
  int start_objects_ = 0;
};
