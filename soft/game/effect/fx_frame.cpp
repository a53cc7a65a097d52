// The effect frame: the links, the random and angle helpers, the shared helpers of every effect
// (removal, graded sound, model draw), the wind, the gunfire jitter and the call record.
#include "effect/fx_local.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/fxbatch.h"
#include "gfx/model_table.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "gfx/xform.h"
#include "platform/crt/rand.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_table.h"

#include <cassert>

namespace {

// Effects reach the rest of the engine through g_links, a table of function pointers that starts
// as a copy of kDefaults and can be overridden entry by entry. The small functions at the top
// adapt engine calls whose arguments or results differ from what the table wants. Below the table
// are the shared helpers, with their state in file-level variables: the wind, which changes when
// fx_wind_step runs, the gunfire phases, and two rings of recorded calls. A depth counter, raised
// by fx_scope, decides whether a call goes into one ring or both.
void set_world_default(const matrix44 *m) {
  if (g_gfx_device && m) g_gfx_device->set_transform(d3d_ts_world, xf_to_device(*m));
}
int stage_id_default() { return game_get_stage_id(); }
void fill_rect_default(float x1, float y1, float x2, float y2, uint32_t color, int layer, int blend) {
  prim2d_fill_rect(x1, y1, x2, y2, color, 0, 0, layer, blend);
}
void fan_default(const vec3 *p, const vec3 *rot, float width, float length, uint32_t tip, uint32_t base, int32_t blend) {
  fxbatch_fan_triangle(p, rot, width, length, tip, base, 0, blend);
}
// texture is an index into kNames, and the flare tables in fx_flare.cpp rely on this order: 0 to 3
// for the elements and 4 for the flash. Other values draw nothing.
void sprite_default(int texture, float x1, float y1, float x2, float y2, float angle, uint32_t color, int layer,
                    int blend) {
  static const char *const kNames[5] = {"44_LENSB", "44_LENSA", "44_LENSC", "44_LENSD", "44_FLASH2"};
  if (texture < 0 || texture > 4) return;
  const model_handle h = mdl_lookup_model("CMN", kNames[texture]);
  // One texture per screen, both taken from the same model.
  d3d_texture *t[gfx_max_screens] = {mdl_get_texture(h, 0), mdl_get_texture(h, 1)};
  prim2d_draw_sprite(x1, y1, x2, y2, 0, 0, 1, 1, angle, color, t, blend, gfx_max_screens, layer);
}
void band_default(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2, int layer,
                  int blend) {
  const model_handle h = mdl_lookup_model("CMN", "44_FLASH2");
  d3d_texture *t[gfx_max_screens] = {mdl_get_texture(h, 0), mdl_get_texture(h, 1)};
  prim2d_draw_textured_line(x1, y1, x2, y2, 0, 0, 1, 1, width, c1, c2, t, blend, gfx_max_screens, layer);
}
// Without a light 0 the direction is straight down, which puts the sun's flare directly overhead.
void light0_default(vec3 *out) {
  const d3d_light *l = gfx_get_light(0);
  *out = l ? vec3{l->direction.x, l->direction.y, l->direction.z} : vec3{0, -1, 0};
}
int screens_default() { return gfx_get_configured_screens() >= 2 ? 2 : 1; }
// Each call with 1 needs a later call with 0, as the states are pushed and popped. The pops run in
// reverse order of the pushes. In between, drawing adds its colour scaled by alpha to the picture
// and ignores depth.
void overlay_states_default(int on) {
  if (on) {
    gfx_push_src_blend();
    gfx_push_dest_blend();
    gfx_push_zfunc();
    gfx_set_src_blend(d3d_blend_srcalpha);
    gfx_set_dest_blend(d3d_blend_one);
    gfx_set_zfunc(d3d_cmp_always);
  } else {
    gfx_pop_zfunc();
    gfx_pop_dest_blend();
    gfx_pop_src_blend();
  }
}
int32_t night_default() { return stage_order_light_mode(game_get_route_pos()) == 1 ? 1 : 0; }
// Which arguments count depends on op: colour fades read color, the range fade reads start, end
// and density, and fx_env_set_fog_mode receives its value through frames. An op without a case of
// its own restores the fog mode.
void env_default(int op, uint32_t color, float start, float end, float density, int frames) {
  switch (op) {
    case fx_env_fade_fog_color: stage_env_fade_fog_color(color, frames); break;
    case fx_env_fade_clear_color: stage_env_fade_clear_color(color, frames); break;
    case fx_env_fade_fog_range: stage_env_fade_fog_range(start, end, density, frames); break;
    case fx_env_set_fog_mode: stage_env_set_fog_mode(frames); break;
    case fx_env_restore_fog_color: stage_env_restore_fog_color(frames); break;
    case fx_env_restore_fog_range: stage_env_restore_fog_range(frames); break;
    case fx_env_restore_clear_color: stage_env_restore_clear_color(frames); break;
    case fx_env_restore_diffuse: stage_env_restore_diffuse(frames); break;
    case fx_env_restore_ambient: stage_env_restore_ambient(frames); break;
    default: stage_env_restore_fog_mode(); break;
  }
}
void text_at_default(int mode, uint32_t flags, uint32_t color, int x, int y, const char *text) {
  // The text goes through "%s", so a percent sign in it is printed and not read as a format.
  text_print_at(mode, flags, color, x, y, "%s", text);
}
void fill_quad_default(const prim2d_point c[4], const uint32_t colors[4], int layer, int blend) {
  prim2d_fill_quad(c[0], c[1], c[2], c[3], colors[0], colors[1], colors[2], colors[3], layer, blend);
}
void line2d_default(float x1, float y1, float x2, float y2, uint32_t color, int layer) {
  prim2d_line(x1, y1, x2, y2, color, 0, layer);
}
void mask_default(float x1, float y1, float x2, float y2, int mirrored, uint32_t color, int blend) {
  d3d_texture *t[gfx_max_screens] = {shader_get_texture(shader_tex_binocs), shader_get_texture(shader_tex_binocs)};
  // Mirroring swaps the horizontal texture coordinates: they run from 1 to 0 instead of from 0 to
  // 1.
  const float u1 = mirrored ? 1.0f : 0.0f;
  prim2d_draw_sprite(x1, y1, x2, y2, u1, 0, 1 - u1, 1, 0, color, t, blend, gfx_max_screens, 1);
}
float camera_fov_default(int c) {
  camera cam{};
  // A camera that cannot be fetched reports a field of view of 0, which callers must not mistake
  // for a real angle.
  return gfx_get_camera(&cam, camera_id{c}) ? cam.fov : 0.0f;
}
void camera_pose_default(pose *out, int s) { gfx_get_camera_pose(out, camera_of_screen(screen_id{s})); }
int cur_area_default() { return actor_stage_progress().cur_area; }
// True during frame 0 of an area; glints use it to restart their trails.
int area_changed_default() { return actor_stage_progress().area_frame == 0 ? 1 : 0; }

// The entries are matched to the members of fx_links by position, and the names in comments are
// not checked. Two entries of the same signature, such as stage_id_default and cur_area_default,
// could be swapped without a compile error.
const fx_links kDefaults = {
    /*billboard*/ fxbatch_billboard,
    /*quad_rot*/ fxbatch_quad_rot,
    /*ribbon*/ fxbatch_ribbon,
    /*bent_quad*/ fxbatch_bent_quad,
    /*set_world*/ set_world_default,
    /*model_draw*/ mdl_draw,
    /*model_draw_tinted*/ mdl_draw_tinted,
    /*cull_none*/ gfx_set_cull_none,
    /*cull_cw*/ gfx_set_cull_cw,
    /*find_model*/ mdl_find_model,
    /*play_se*/ snd_play_se,
    /*surface_sound*/ hit_surface_sound_at,
    /*ground_probe*/ hit_ground_probe,
    /*set_fx_hook*/ campath_set_fx_hook,
    /*set_screen_fov*/ gfx_set_screen_fov,
    /*set_afterimage*/ post_set_afterimage,
    /*scene_mode_flag*/ post_get_scene_mode_flag,
    /*stage_id*/ stage_id_default,
    /*frame_count*/ gfx_get_frame_count,
    /*billboard_y*/ fxbatch_billboard_y,
    /*refract_quad*/ fxbatch_refract_quad,
    /*set_screen_pose*/ gfx_set_screen_camera_pose,
    /*set_clear_color*/ gfx_set_clear_color,
    /*set_fog_color*/ gfx_set_fog_color,
    /*set_fog_start*/ gfx_set_fog_start,
    /*set_fog_end*/ gfx_set_fog_end,
    /*filter_slot*/ shader_set_filter_slot,
    /*select_scene_target*/ post_select_scene_target,
    /*fill_rect*/ fill_rect_default,
    /*crusher_get*/ prop_crusher_get,
    /*env*/ env_default,
    /*area_changed*/ area_changed_default,
    /*cur_area*/ cur_area_default,
    /*current_screen*/ gfx_get_current_screen,
    /*get_clear_color*/ gfx_get_clear_color,
    /*get_fog*/ gfx_get_fog_params,
    /*set_fog_density*/ gfx_set_fog_density,
    /*set_scene_mode*/ post_set_scene_mode,
    /*night*/ night_default,
    /*clear_sight_block*/ game_clear_sight_block,
    /*clear_effect_flag*/ game_clear_effect_flag,
    /*line*/ fxbatch_line,
    /*m_flag*/ game_get_m_flag,
    /*screens*/ screens_default,
    /*overlay_states*/ overlay_states_default,
    /*ray_cast*/ hit_ray_cast,
    /*to_screen*/ gfx_world_to_screen,
    /*sprite*/ sprite_default,
    /*light0_dir*/ light0_default,
    /*total_width*/ gfx_get_total_width,
    /*quad4*/ fxbatch_quad4,
    /*band*/ band_default,
    /*create_particle*/ dlist_create_particle,
    /*fan*/ fan_default,
    /*text_at*/ text_at_default,
    /*fill_quad*/ fill_quad_default,
    /*frame_rect*/ prim2d_frame_rect,
    /*line2d*/ line2d_default,
    /*mask*/ mask_default,
    /*filter_type*/ shader_set_filter_type,
    /*camera_fov*/ camera_fov_default,
    /*get_camera_pose*/ camera_pose_default,
    /*set_scene_tint*/ gfx_set_scene_tint,
    /*restore_scene_tint*/ gfx_restore_scene_tint,
};
fx_links g_links = kDefaults;

// Overrides an entry if a replacement is given; a null one leaves the default standing.
template <typename T> void take(T &dst, T src) {
  if (src) dst = src;
}

// The steady wind as set; g_wind below is the gusty value made from it by fx_wind_step.
vec3 g_base_wind{0, 0, 0};
vec3 g_wind{0, 0, 0};

uint32_t g_counter = 0;
float g_phase[5];

int g_bad_arguments = 0;

// The call record: a ring of the last 256.
constexpr int kCalls = 256;
// first is the index of the oldest call and count the number held. Once 256 are stored, a new call
// lands on the oldest slot and first moves on: with first = 0 it goes into slot 0 and first
// becomes 1. at(0) is therefore the oldest call still kept.
struct call_ring {
  fx_call calls[kCalls];
  int first = 0, count = 0;
  void add(const fx_call &c) {
    calls[(first + count) % kCalls] = c;
    if (count < kCalls) ++count;
    else first = (first + 1) % kCalls;
  }
  const fx_call *at(int i) const { return i >= 0 && i < count ? &calls[(first + i) % kCalls] : nullptr; }
};
// g_all takes every recorded call, g_outside those made while no fx_scope is open.
call_ring g_outside, g_all;
int g_depth = 0;

// 0.6..1.2 from the C runtime generator of the calling thread.
float wind_factor() { return fx_frand() * 0.6f + 0.6f; }

// Graded sounds: near, middle, far by class 0-9.
constexpr int kGraded[10][3] = {{58, 58, 59}, {60, 60, 61}, {62, 63, 64}, {65, 65, 66},   {67, 67, 68},
                                {69, 69, 70}, {71, 72, 73}, {74, 75, 76}, {77, 77, 78}, {258, 259, 259}};

}  // namespace

const fx_links &fx_links_get() { return g_links; }
const fx_links &fx_links_defaults() { return kDefaults; }
// Starts again from the defaults, so overrides of an earlier call do not linger, and null simply
// restores the defaults. Since the reset comes first, passing the live table itself would also
// yield the defaults.
void fx_set_links(const fx_links *l) {
  g_links = kDefaults;
  if (!l) return;
  // Each link has its own line here. A link added to kDefaults but not to this list would ignore
  // its override.
  take(g_links.billboard, l->billboard);
  take(g_links.quad_rot, l->quad_rot);
  take(g_links.ribbon, l->ribbon);
  take(g_links.bent_quad, l->bent_quad);
  take(g_links.set_world, l->set_world);
  take(g_links.model_draw, l->model_draw);
  take(g_links.model_draw_tinted, l->model_draw_tinted);
  take(g_links.cull_none, l->cull_none);
  take(g_links.cull_cw, l->cull_cw);
  take(g_links.find_model, l->find_model);
  take(g_links.play_se, l->play_se);
  take(g_links.surface_sound, l->surface_sound);
  take(g_links.ground_probe, l->ground_probe);
  take(g_links.set_fx_hook, l->set_fx_hook);
  take(g_links.set_screen_fov, l->set_screen_fov);
  take(g_links.set_afterimage, l->set_afterimage);
  take(g_links.scene_mode_flag, l->scene_mode_flag);
  take(g_links.stage_id, l->stage_id);
  take(g_links.frame_count, l->frame_count);
  take(g_links.billboard_y, l->billboard_y);
  take(g_links.refract_quad, l->refract_quad);
  take(g_links.set_screen_pose, l->set_screen_pose);
  take(g_links.set_clear_color, l->set_clear_color);
  take(g_links.set_fog_color, l->set_fog_color);
  take(g_links.set_fog_start, l->set_fog_start);
  take(g_links.set_fog_end, l->set_fog_end);
  take(g_links.filter_slot, l->filter_slot);
  take(g_links.select_scene_target, l->select_scene_target);
  take(g_links.fill_rect, l->fill_rect);
  take(g_links.crusher_get, l->crusher_get);
  take(g_links.env, l->env);
  take(g_links.area_changed, l->area_changed);
  take(g_links.cur_area, l->cur_area);
  take(g_links.current_screen, l->current_screen);
  take(g_links.get_clear_color, l->get_clear_color);
  take(g_links.get_fog, l->get_fog);
  take(g_links.set_fog_density, l->set_fog_density);
  take(g_links.set_scene_mode, l->set_scene_mode);
  take(g_links.night, l->night);
  take(g_links.clear_sight_block, l->clear_sight_block);
  take(g_links.clear_effect_flag, l->clear_effect_flag);
  take(g_links.line, l->line);
  take(g_links.m_flag, l->m_flag);
  take(g_links.screens, l->screens);
  take(g_links.overlay_states, l->overlay_states);
  take(g_links.ray_cast, l->ray_cast);
  take(g_links.to_screen, l->to_screen);
  take(g_links.sprite, l->sprite);
  take(g_links.light0_dir, l->light0_dir);
  take(g_links.total_width, l->total_width);
  take(g_links.quad4, l->quad4);
  take(g_links.band, l->band);
  take(g_links.create_particle, l->create_particle);
  take(g_links.fan, l->fan);
  take(g_links.text_at, l->text_at);
  take(g_links.fill_quad, l->fill_quad);
  take(g_links.frame_rect, l->frame_rect);
  take(g_links.line2d, l->line2d);
  take(g_links.mask, l->mask);
  take(g_links.filter_type, l->filter_type);
  take(g_links.camera_fov, l->camera_fov);
  take(g_links.get_camera_pose, l->get_camera_pose);
  take(g_links.set_scene_tint, l->set_scene_tint);
  take(g_links.restore_scene_tint, l->restore_scene_tint);
}

// Helpers ------------------------------------------------------------------------------------

float fx_frand() { return static_cast<float>(crt_rand() % 32767) * (1.0f / 32767.0f); }
float fx_frand_range(float a, float b) { return a + fx_frand() * (b - a); }
// From -r up to just under r, for a positive r.
float fx_frand_signed(float r) { return (fx_frand() * 2.0f - 1.0f) * r; }
// For n of zero or less the answer is 0 and no number is drawn, which leaves the generator's
// sequence untouched.
int fx_rand_mod(int n) { return n > 0 ? crt_rand() % n : 0; }
// hi is excluded: 3 and 6 give 3, 4 or 5. An empty range gives lo without drawing.
int fx_rand_between(int lo, int hi) { return hi <= lo ? lo : lo + crt_rand() % (hi - lo); }

// Turns radians into a 16-bit angle, cut to a whole step, and looks it up. The mask wraps full
// turns and negative angles alike: -1 becomes 0xFFFF. The scaled angle has to fit into 32 bits.
float fx_sin(float a) { return vec_get_sin_table()[static_cast<int32_t>(a * k_angle16_per_rad) & 0xFFFF]; }
// Cosine is the sine a quarter turn on, and 0x4000 is a quarter of the 0x10000 steps.
float fx_cos(float a) {
  return vec_get_sin_table()[(static_cast<int32_t>(a * k_angle16_per_rad) + 0x4000) & 0xFFFF];
}
float fx_wrap_2pi(float a) {
  // Written as a negated range because each comparison with NaN is false, which sends NaN here
  // too. Other values are then moved by one turn per pass: 6.9 becomes about 0.617 and -0.35 about
  // 5.933.
  if (!(a > -1e9f && a < 1e9f)) return 0;  // NaN or absurd: no endless loop
  while (a >= fx_two_pi) a -= fx_two_pi;
  while (a < 0) a += fx_two_pi;
  return a;
}

// Counts first and then asserts. Where asserts are compiled out, the count remains and the caller
// goes on to return its own fallback.
void fx_bad_argument(const char *what) {
  ++g_bad_arguments;
  (void)what;
  assert(!"effect argument outside its table");
}
int fx_bad_argument_count() { return g_bad_arguments; }

// A list of 0 leaves the object where dlist_create_object put it. A failed creation comes back as
// null, which callers have to test.
display_object *fx_create(dlist_update_fn update, dlist_free_fn free, dlist_draw_fn draw, uint32_t list) {
  display_object *o = dlist_create_object(update, free, draw);
  if (o && list) dlist_set_list(o, list);
  return o;
}

void fx_set_world(const matrix44 *m) { g_links.set_world(m); }

// Shared operations ----------------------------------------------------------------------------

void fx_remove(display_object *fx) {
  if (fx) dlist_free_object(fx);
}

// Returns the squared distance to camera 0, with or without a sound, so callers can reuse it. A
// missing point gives 0, the same as a point at the camera.
float fx_play_graded_sound(const vec3 *pos, int sound_class) {
  if (!pos) {
    fx_bad_argument("graded sound without a point");
    return 0;
  }
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  const float dx = pos->x - cam.pos.x, dy = pos->y - cam.pos.y, dz = pos->z - cam.pos.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Class 12 asks for the distance alone and plays nothing.
  if (sound_class == 12) return d2;
  if (sound_class < 0 || sound_class > 10) {
    fx_bad_argument("graded sound class");
    return d2;
  }
  // Class 10 picks one of the rows 0 to 3 at random; 0 to 9 name their row directly.
  int row = sound_class == 10 ? (crt_rand() & 3) : sound_class;
  // The limits are squares of 7 and 35 units, which saves a square root. A class 2 sound 10 units
  // away has d2 = 100, so it takes the middle column and plays 63.
  const int column = d2 < 49.0f ? 0 : (d2 < 1225.0f ? 1 : 2);
  g_links.play_se(kGraded[row][column]);
  return d2;
}

void fx_draw_model_object(display_object *obj) {
  if (!obj || obj->model == mdl_no_model) return;
  matrix44 m;
  g_math.pose_zxy(&m, &obj->position, &obj->rotation);
  g_math.scale(&m, &obj->scale);
  // The world matrix has to be set before the draw, since model_draw is given the model alone.
  fx_set_world(&m);
  g_links.model_draw(obj->model);
}

// A null position or rotation keeps the present one. The object is handed back so that the call
// can be chained.
display_object *fx_set_object_pose(display_object *obj, const vec3 *pos, const vec3 *rot) {
  if (!obj) return nullptr;
  if (pos) obj->position = *pos;
  if (rot) obj->rotation = *rot;
  return obj;
}

// Wind ---------------------------------------------------------------------------------------

void fx_set_base_wind(const vec3 *base) {
  if (base) g_base_wind = *base;
}

// Each axis gets its own factor, so the wind shifts in direction as well as strength. A base of
// (2, 0, -1) gives x from 1.2 to 2.4, y 0 and z from -0.6 to -1.2. An axis with no base wind stays
// still.
void fx_wind_step() {
  float fx = wind_factor(), fy = wind_factor(), fz = wind_factor();
  g_wind = {g_base_wind.x * fx, g_base_wind.y * fy, g_base_wind.z * fz};
}

// Gives the value of the last step, so callers between two steps see the same wind.
void fx_get_wind(vec3 *out) {
  if (out) *out = g_wind;
}

// Gunfire jitter -----------------------------------------------------------------------------

void fx_gunfire_phase_reset() {
  g_counter = 0;
  for (float &p : g_phase) p = 0;
}

// The five phases advance at different rates, two of them backwards, and so drift apart. Wrapping
// keeps them small: the second goes from 0 to about 6.133 in its first step.
void fx_gunfire_phase_step() {
  static constexpr float kStep[5] = {0.04f, -0.15f, 0.21f, -0.35f, 0.92f};
  ++g_counter;
  for (int i = 0; i < 5; i++) g_phase[i] = fx_wrap_2pi(g_phase[i] + kStep[i]);
}

uint32_t fx_gunfire_counter() { return g_counter; }
// An index outside 0 to 4 gives 0 and is not counted as a bad argument.
float fx_gunfire_phase(int i) { return i >= 0 && i < 5 ? g_phase[i] : 0.0f; }

// Call record --------------------------------------------------------------------------------

fx_scope::fx_scope() { ++g_depth; }
fx_scope::~fx_scope() { --g_depth; }

// A spawn function calls this before opening its scope. When fx_spawn_head_glints makes its two
// glints, the outer call is stored in both rings and the inner two just in g_all.
void fx_record(const char *name, float a, float b, float c, float d) {
  const fx_call call{name, {a, b, c, d}};
  g_all.add(call);
  if (g_depth == 0) g_outside.add(call);
}
int fx_call_count() { return g_outside.count; }
const fx_call *fx_call_at(int i) { return g_outside.at(i); }
// Forgets the calls by resetting the indices; the other ring is not affected.
void fx_calls_clear() { g_outside.first = g_outside.count = 0; }
int fx_all_call_count() { return g_all.count; }
const fx_call *fx_all_call_at(int i) { return g_all.at(i); }
void fx_all_calls_clear() { g_all.first = g_all.count = 0; }

// Any answer other than 1 becomes 0, so the result can index an array with two entries.
int fx_current_screen() { return g_links.current_screen() == 1 ? 1 : 0; }
void fx_env(fx_env_op op, int frames, uint32_t color, float start, float end, float density) {
  // The link takes frames last, unlike this function, where it follows op so that the rest can be
  // left to defaults.
  g_links.env(op, color, start, end, density, frames);
}
// Draws fresh factors for this one caller and leaves g_wind alone, so two samples in a row differ,
// unlike two calls of fx_get_wind.
void fx_wind_sample(vec3 *out) {
  const float fx = wind_factor(), fy = wind_factor(), fz = wind_factor();
  *out = {g_base_wind.x * fx, g_base_wind.y * fy, g_base_wind.z * fz};
}
