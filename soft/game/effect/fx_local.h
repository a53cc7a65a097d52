// Private to the effects: the links to the renderer, sound, collision, camera path and game flow
// (tests replace rows with recording fakes), the random and angle helpers, and the work-block
// records of every effect family.
#pragma once
#include "effect/fx.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/display.h"
#include "gfx/model_files.h"
#include "gfx/prim2d.h"
#include "stage/hit_probe.h"

#include <cstddef>
#include <cstdint>

struct fx_links {
  void (*billboard)(const vec3 *p, float angle, float half_height, float half_width, uint32_t color, int cell,
                    int32_t blend);
  void (*quad_rot)(const vec3 *p, const vec3 *rot, float half_height, float half_width, uint32_t color, int cell,
                   int32_t blend);
  void (*ribbon)(int count, const vec3 *points, const float *widths, const uint32_t *colors, int cell,
                 int32_t blend);
  void (*bent_quad)(const vec3 *p, const vec3 *rot, float height, float width, uint32_t color, int cell,
                    int32_t blend);
  void (*set_world)(const matrix44 *m);
  void (*model_draw)(model_handle h);
  void (*model_draw_tinted)(model_handle h, float r, float g, float b, float a, int alternative);
  void (*cull_none)();
  void (*cull_cw)();
  model_handle (*find_model)(const char *pack, const char *name);
  int (*play_se)(int id);
  void (*surface_sound)(uint32_t kind, const vec3 *point);
  int (*ground_probe)(float x, float y, float z, const display_object *self, ground_hit *out);
  void (*set_fx_hook)(int view, void (*hook)(pose *camera));
  void (*set_screen_fov)(float fov, screen_id s);
  void (*set_afterimage)(uint32_t level);
  int32_t (*scene_mode_flag)();
  int (*stage_id)();
  int (*frame_count)();
  // Rows of the larger effects (null rows in a replacement keep their defaults).
  void (*billboard_y)(const vec3 *p, float ignored, float half_height, float half_width, uint32_t color, int cell,
                      int32_t blend);
  void (*refract_quad)(const vec3 *p, float ignored, float half_height, float half_width, uint32_t color, int cell,
                       float tl, float bl, float br, float tr);
  void (*set_screen_pose)(const pose *p, screen_id s);
  uint32_t (*set_clear_color)(uint32_t argb);
  void (*set_fog_color)(uint32_t argb);
  void (*set_fog_start)(float start);
  void (*set_fog_end)(float end);
  void (*filter_slot)(int slot, int mode, const float *params);
  void (*select_scene_target)(int selector);
  void (*fill_rect)(float x1, float y1, float x2, float y2, uint32_t color, int layer, int blend);
  int (*crusher_get)(vec3 *pos, vec3 *rot, vec3 *movement, int slot);
  void (*env)(int op, uint32_t color, float start, float end, float density, int frames);  // fx_env_op
  int (*area_changed)();  // 1 in the frame the camera entered a new area
  int (*cur_area)();
  int (*current_screen)();
  uint32_t (*get_clear_color)();
  void (*get_fog)(uint32_t *color, float *start, float *end, float *density, int32_t *table_mode);
  void (*set_fog_density)(float density);
  void (*set_scene_mode)(int32_t stage, int32_t mode);
  int32_t (*night)();  // light mode of the current stage-order entry: 1 at night
  void (*clear_sight_block)();
  void (*clear_effect_flag)();
  void (*line)(const vec3 *p0, const vec3 *p1, uint32_t c0, uint32_t c1, int32_t blend);
  int (*m_flag)();   // the stage's 'M' flag: screens-wide effects hide
  int (*screens)();  // screens in use, 1 or 2
  void (*overlay_states)(int on);
  int (*ray_cast)(const vec3 *start, const vec3 *direction, vec3 *out_point);  // 200 x direction
  int (*to_screen)(int mode, const vec3 *p, int *x, int *y);
  // A 2D sprite of texture 0-3 ("44_LENSB", "44_LENSA", "44_LENSC", "44_LENSD") or 4 ("44_FLASH2").
  void (*sprite)(int texture, float x1, float y1, float x2, float y2, float angle, uint32_t color, int layer,
                 int blend);
  void (*light0_dir)(vec3 *out);
  int (*total_width)();
  void (*quad4)(const fx_corner corners[4], int cell, int32_t blend);
  // A 2D band of texture 4 ("44_FLASH2") between two points, the colours at its ends.
  void (*band)(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2, int layer, int blend);
  particle *(*create_particle)(const display_object *at, particle_update_fn update, particle_free_fn free);  // 1: additive, depth test always; 0: back
  void (*fan)(const vec3 *p, const vec3 *rot, float width, float length, uint32_t tip, uint32_t base, int32_t blend);
  // The binoculars' rows: positioned text, 2D quads, frames and lines in display coordinates, the
  // eyepiece mask (shader texture 1, mirrored in x when asked), a filter type, camera c's field
  // of view and screen s's camera pose.
  void (*text_at)(int mode, uint32_t flags, uint32_t color, int x, int y, const char *text);
  void (*fill_quad)(const prim2d_point corners[4], const uint32_t colors[4], int layer, int blend);
  void (*frame_rect)(float x1, float y1, float x2, float y2, uint32_t color, int layer, int blend);
  void (*line2d)(float x1, float y1, float x2, float y2, uint32_t color, int layer);
  void (*mask)(float x1, float y1, float x2, float y2, int mirrored, uint32_t color, int blend);
  void (*filter_type)(int slot, int type, const float *data);
  float (*camera_fov)(int camera);
  void (*get_camera_pose)(pose *out, int screen);
  // The scene tint of the shaders (bytes over 255) and its return to the scene mode's.
  void (*set_scene_tint)(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void (*restore_scene_tint)();
};
// The stage environment's transitions, through the env row.
enum fx_env_op {
  fx_env_fade_fog_color,
  fx_env_fade_clear_color,
  fx_env_fade_fog_range,
  fx_env_set_fog_mode,
  fx_env_restore_fog_color,
  fx_env_restore_fog_range,
  fx_env_restore_clear_color,
  fx_env_restore_diffuse,
  fx_env_restore_ambient,
  fx_env_restore_fog_mode,
};
void fx_env(fx_env_op op, int frames, uint32_t color = 0, float start = 0, float end = 0, float density = 0);
const fx_links &fx_links_get();
const fx_links &fx_links_defaults();
void fx_set_links(const fx_links *l);  // null restores the defaults; null rows keep theirs

// Random draws from the C runtime generator.
float fx_frand();                          // [0, 32766/32767]
float fx_frand_range(float a, float b);    // a + frand * (b - a)
float fx_frand_signed(float r);            // (frand * 2 - 1) * r
int fx_rand_mod(int n);                    // rand mod n, 0 for n <= 0
int fx_rand_between(int lo, int hi);       // lo + rand mod (hi - lo); lo when hi <= lo
// Sine table angles (radians).
float fx_sin(float a);
float fx_cos(float a);
float fx_wrap_2pi(float a);  // into [0, 2pi)
constexpr float fx_pi = 3.14159265f;
constexpr float fx_two_pi = 6.2831853f;

// The heat haze's corner offsets: the row's distortion over the camera distance (at least 0.1).
float fx_haze_distortion(float base, float camera_distance);
// New wind factors applied to the base drift, the wind itself unchanged.
void fx_wind_sample(vec3 *out);
// Current screen of a draw (0 or 1).
int fx_current_screen();

// Counted refusal of an argument (asserts in debug builds).
void fx_bad_argument(const char *what);
// The call record. A scope marks effect code running: spawns inside it are not recorded.
void fx_record(const char *name, float a = 0, float b = 0, float c = 0, float d = 0);
// Every call, from outside and from effects, the last 256.
int fx_all_call_count();
const fx_call *fx_all_call_at(int i);
void fx_all_calls_clear();
struct fx_scope {
  fx_scope();
  ~fx_scope();
  fx_scope(const fx_scope &) = delete;
  fx_scope &operator=(const fx_scope &) = delete;
};

// Effect list keys.
constexpr uint32_t fx_list_effects = 0x28100000;
constexpr uint32_t fx_list_flash = 0x08100000;

// Work blocks: each family's record over its block kind; the record keeps within the block's
// data bytes (44, 76 and 140-byte blocks less their kind byte).
constexpr size_t fx_work_limit[3] = {43, 75, 139};
template <class T, int Kind> T *fx_work(display_object *o) { return o ? dlist_work_as<T, Kind>(o->work) : nullptr; }
// Takes a zeroed block for a new effect; without one the object is freed and the result is null.
template <class T, int Kind> T *fx_take_work(display_object *o) {
  static_assert(sizeof(T) <= fx_work_limit[Kind], "record fits the work block");
  object_ext *b = dlist_alloc_work(Kind);
  if (!b) {
    dlist_free_object(o);
    return nullptr;
  }
  o->work = b;
  return dlist_work_as<T, Kind>(b);
}
// A new effect object in `list` (the default list when 0); null when the pool is empty.
display_object *fx_create(dlist_update_fn update, dlist_free_fn free, dlist_draw_fn draw, uint32_t list = 0);
// The world transform of the current device.
void fx_set_world(const matrix44 *m);

// Records ------------------------------------------------------------------------------------

struct fx_impact_particle {
  vec3 pos;
  vec3 vel;
  float size;
  uint8_t unused0[4];
  float spin;
  int32_t age;  // also the cell drawn: 0-10, or 40/41 for fire
  uint8_t unused1[4];
  uint8_t a, r, g, b;
};
static_assert(sizeof(fx_impact_particle) == 48);
struct fx_impact_slot {
  fx_impact_particle p[10];
};
static_assert(sizeof(fx_impact_slot) == 480);
struct fx_impact_work {
  uint8_t state, spare;
  int16_t count;
  int32_t slot;
  uint8_t splash;  // splashes added by this frame's update: bit 0 the 6-unit one, bit 1 the 4-unit one
};

struct fx_surface_work {
  int32_t hit_type;
  int32_t cells[3];  // 12, 13, 22
  uint8_t halo, r, g, b;
};

struct fx_debris_work {
  int32_t life;
  vec3 vel;
  float spin1, drift, spin2, ground;
};

struct fx_puff_work {
  int32_t row;
  uint8_t a, r, g, b;
  int32_t fade;
  float growth;
  int32_t cell;
  vec3 vel;
};

struct fx_flash_work {
  int32_t type;
  uint8_t a, r, g, b;
  int32_t cell;
  int32_t night;
  float ground;
};

struct fx_casing_work {
  vec3 vel;
  vec3 spin;
  int32_t life;
};

struct fx_dust_work {
  uint8_t a, r, g, b;
  uint8_t fade;
  int32_t cell;
  int32_t type;
  float rise;
};

struct fx_cloud_work {
  int32_t cell;
  int16_t frames_per_step;
  uint8_t alpha, alpha_step;
  float step_timer;
  float fall;
  float growth_x, growth_y;
};

struct fx_card_work {
  float length, growth, speed;
  int32_t row;
};

struct fx_flame_piece_work {
  float size;
  vec3 vel;
  uint8_t alpha;
  int32_t cell;
  float spin;
};

struct fx_haze_work {
  int32_t row;
  vec3 vel;
  float size, distortion;
  int32_t cell, frames;
};

struct fx_kick_work {
  int32_t arg;
  int32_t zero;
  int16_t level;
  float one;
  uint8_t done;
};
