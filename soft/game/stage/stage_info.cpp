// Stage environment records, their application and their fades.
#include "stage/stage_info.h"

#include "core/ini.h"
#include "core/log.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/m3d.h"
#include "gfx/model_files.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "platform/os/drives.h"
#include "stage/stage_table.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Reads each stage's environment records from its file into a table of slots, falling back to
// built-in defaults, and sends one record at a time to the renderer. Applying a record sets
// lights, fog, cameras and filter values at once, keeps a copy as the record in force, and loads
// the fade objects with its values. A fade call then just sets a target and a frame count; the
// renderer changes when the per-frame update steps the active fades. Restores are fades whose
// target is the record in force, which fades never alter.
constexpr stage_env kDefault = {
    {50, 100, 150}, 0xFFFFFFFF, 0xFF404040, 0xFF000000, {-1, -1, -1}, 100, 600, 0x808080, 0, 0,
    0xFF404040, 0x404060, 0.002f, 2, 0, 0, 1000};

stage_env g_slots[stage_count][stage_env_records];
// Set by stage_info_load_all, or by the first stage_info_get, which fills the slots with defaults
// if it finds this false.
bool g_slots_set = false;

// Callers read this block as four floats in a row through a pointer to filter_param, so the order
// of the fields must stay.
struct state_block {
  float filter_param;
  float grey[3];
};
state_block g_state{};
stage_env g_force = kDefault;
bool g_applied = false;

// A fade of one value.
template <class T> struct fade {
  // current keeps the start value while a fade runs, because each step blends from it to target;
  // it moves only when set is called.
  T current{}, target{};
  bool active = false;
  int duration = 1, count = 0;
  void start(const T &to, int frames) {
    target = to;
    duration = frames > 0 ? frames : 1;
    count = 0;
    active = true;
  }
  void set(const T &v) {
    current = target = v;
    active = false;
  }
};
fade<uint32_t> g_diffuse, g_ambient, g_specular, g_fog_color, g_clear;
fade<vec3> g_direction;
fade<float> g_fog_start, g_fog_end, g_fog_density;
int g_fog_mode = 3;
bool g_fog_mode_pending = false;

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Takes the four bytes as a float; NaN and infinity from the file give the fallback instead.
float rdf(const uint8_t *p, float fallback) {
  const uint32_t u = rd32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return std::isfinite(f) ? f : fallback;
}

uint32_t lerp_color(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  m3d_lerp_argb(a, b, t, &out);
  return out;
}
// A fade of 4 frames yields blends of 0, 0.25, 0.5 and 0.75, then a fifth call returns the exact
// target and ends the fade through set. The first call therefore still gives the start value.
uint32_t step_value(fade<uint32_t> &f) {
  if (f.count < f.duration) return lerp_color(f.current, f.target, static_cast<float>(f.count++) / f.duration);
  f.set(f.target);
  return f.target;
}
float step_value(fade<float> &f) {
  if (f.count < f.duration) {
    const float t = static_cast<float>(f.count++) / f.duration;
    return f.current + (f.target - f.current) * t;
  }
  f.set(f.target);
  return f.target;
}
vec3 step_value(fade<vec3> &f) {
  if (f.count < f.duration) {
    const float t = static_cast<float>(f.count++) / f.duration;
    return {f.current.x + (f.target.x - f.current.x) * t, f.current.y + (f.target.y - f.current.y) * t,
            f.current.z + (f.target.z - f.current.z) * t};
  }
  f.set(f.target);
  return f.target;
}

std::string info_path(int stage) {
  return os_host_path((std::string(sys_get_data_dir()) + "\\stageinfo\\stage_info_" + stage_get_record(stage)->map_key + ".sef").c_str());
}

void fill_defaults(stage_env out[stage_env_records]) {
  for (int i = 0; i < stage_env_records; ++i) out[i] = kDefault;
}
}  // namespace

const stage_env &stage_env_default() { return kDefault; }

int stage_env_parse(const uint8_t *b, size_t size, stage_env out[stage_env_records]) {
  fill_defaults(out);
  if (!b || size != stage_env_file_bytes) return 0;
  for (int i = 0; i < stage_env_records; ++i, b += stage_env_record_bytes) {
    stage_env &e = out[i];
    for (int k = 0; k < 3; ++k) e.lod[k] = rdf(b + 4 * k, kDefault.lod[k]);
    e.diffuse = rd32(b + 20), e.ambient = rd32(b + 24), e.specular = rd32(b + 28);
    // A bad component becomes 0; if all three end up 0, stage_env_apply puts in its own direction.
    e.direction = {rdf(b + 32, 0), rdf(b + 36, 0), rdf(b + 40, 0)};
    e.fog_start = rdf(b + 44, kDefault.fog_start), e.fog_end = rdf(b + 48, kDefault.fog_end);
    e.fog_color = rd32(b + 52);
    e.fov = rdf(b + 56, kDefault.fov), e.mip_bias = rdf(b + 60, kDefault.mip_bias);
    e.global_ambient = rd32(b + 64), e.clear_color = rd32(b + 68);
    e.fog_density = rdf(b + 72, kDefault.fog_density);
    // Larger modes are cut to 2, and stage_env_apply adds 1, so the renderer gets 1 to 3 from a
    // file.
    e.fog_mode = b[76] > 2 ? 2 : b[76];
    e.grey_level = b[77];
    e.filter_word = rd32(b + 80);
    e.far_clip = rdf(b + 84, kDefault.far_clip);
  }
  return 1;
}

int stage_info_load(int stage) {
  if (stage < 0 || stage >= stage_count) return 0;
  const std::string path = info_path(stage);
  const long size = mdl_get_file_size(path.c_str());
  if (size < 0) {
    sys_log("STAGE: %s is missing; stage %d takes the default environment\n", path.c_str(), stage);
    fill_defaults(g_slots[stage]);
    return 0;
  }
  // One byte more than a valid file, so that a longer one need not look like an exact fit.
  std::vector<uint8_t> bytes(stage_env_file_bytes + 1);
  const long got = mdl_read_whole_file(path.c_str(), bytes.data(), bytes.size());
  // A failed read is passed on as size 0, which the parser refuses after writing the defaults.
  if (!stage_env_parse(bytes.data(), got < 0 ? 0 : static_cast<size_t>(got), g_slots[stage])) {
    sys_log("STAGE: %s holds %ld bytes, not %zu; stage %d takes the default environment\n", path.c_str(), got,
            stage_env_file_bytes, stage);
    return 0;
  }
  return 1;
}

void stage_info_load_all() {
  for (int s = 0; s < stage_count; ++s) stage_info_load(s);
  g_slots_set = true;
}

stage_env *stage_info_get(int stage, int index) {
  if (stage < 0 || stage >= stage_count || index < 0 || index >= stage_env_records) {
    sys_log("STAGE: no environment record %d of stage %d\n", index, stage);
    return nullptr;
  }
  if (!g_slots_set) {
    for (auto &slot : g_slots) fill_defaults(slot);
    g_slots_set = true;
  }
  return &g_slots[stage][index];
}

const float *stage_env_get_state() { return g_applied ? &g_state.filter_param : nullptr; }
const stage_env *stage_env_in_force() { return &g_force; }

// A given record takes the place of the slot, and index is then unused, but stage still goes to
// the scene mode call at the end.
void stage_env_apply(int stage, int index, const stage_env *record) {
  stage_env *slot = record ? nullptr : stage_info_get(stage, index);
  if (!record && !slot) return;
  stage_env e = record ? *record : *slot;
  if (e.direction.x == 0 && e.direction.y == 0 && e.direction.z == 0) {
    e.direction = {-1, -1, -1};
    // Written back so the slot matches what was applied; a caller's record is const and stays as
    // it was.
    if (slot) slot->direction = e.direction;
  }
  dlist_set_lod_distances(e.lod[0], e.lod[1], e.lod[2]);
  gfx_set_clear_color(e.clear_color);
  const bool two = gfx_get_configured_screens() >= 2;
  for (int s = 0; s < 2; ++s) {
    const camera_id c = camera_of_screen(static_cast<screen_id>(s));
    gfx_set_camera_lens(e.fov, two ? (s == 0 ? -1.0f : 1.0f) : 0.0f, c);
    camera cam;
    // Reading the camera back after the lens call lets the write below change far_z while keeping
    // the other fields.
    gfx_get_camera(&cam, c);
    cam.frustum.far_z = e.far_clip;
    gfx_set_camera(&cam, c);
  }
  gfx_set_fog_params(e.fog_color, e.fog_start, e.fog_end, e.fog_density, e.fog_mode + 1);
  gfx_set_light_colors(0, e.diffuse, e.specular, e.ambient);
  gfx_set_light_direction(0, &e.direction);
  gfx_set_ambient(e.global_ambient);
  // The bias travels as the raw bits of the float: 1.0 goes in as 0x3F800000.
  uint32_t bias;
  std::memcpy(&bias, &e.mip_bias, 4);
  gfx_set_mip_lod_bias(bias);
  // The word holds the scene filter's float parameter (the edge filter's neighbour offset in texels).
  g_state.filter_param = std::bit_cast<float>(e.filter_word);
  for (float &g : g_state.grey) g = e.grey_level / 255.0f;
  g_force = e;
  g_applied = true;
  // Setting the fades ends those in progress, which would otherwise overwrite the new record at
  // the next update, and gives later fades their start values.
  g_diffuse.set(e.diffuse), g_ambient.set(e.ambient), g_specular.set(e.specular);
  g_direction.set(e.direction);
  g_fog_color.set(e.fog_color & 0xFFFFFF);
  g_fog_start.set(e.fog_start), g_fog_end.set(e.fog_end), g_fog_density.set(e.fog_density);
  g_clear.set(e.clear_color & 0xFFFFFF);
  g_fog_mode = e.fog_mode + 1;
  g_fog_mode_pending = false;
  post_set_scene_mode(stage, stage_order_light_mode(game_get_route_pos()));
}

// Values without an active fade are not sent again. The last step of a fade still sends the
// target, as active is cleared inside step_value, after the test here.
void stage_env_update() {
  if (g_diffuse.active) gfx_set_light_diffuse(0, step_value(g_diffuse));
  if (g_ambient.active) gfx_set_light_ambient(0, step_value(g_ambient));
  if (g_specular.active) gfx_set_light_specular(0, step_value(g_specular));
  if (g_direction.active) {
    const vec3 d = step_value(g_direction);
    gfx_set_light_direction(0, &d);
  }
  if (g_fog_color.active) gfx_set_fog_color(step_value(g_fog_color));
  if (g_fog_start.active) gfx_set_fog_start(step_value(g_fog_start));
  if (g_fog_end.active) gfx_set_fog_end(step_value(g_fog_end));
  if (g_fog_density.active) gfx_set_fog_density(step_value(g_fog_density));
  if (g_fog_mode_pending) {
    gfx_set_fog_mode(g_fog_mode);
    g_fog_mode_pending = false;
  }
  if (g_clear.active) gfx_set_clear_color(step_value(g_clear));
}

void stage_env_fade_diffuse(uint32_t argb, int frames) { g_diffuse.start(argb, frames); }
void stage_env_fade_ambient(uint32_t argb, int frames) { g_ambient.start(argb, frames); }
void stage_env_fade_specular(uint32_t argb, int frames) { g_specular.start(argb, frames); }
void stage_env_fade_direction(const vec3 *d, int frames) {
  if (d) g_direction.start(*d, frames);
}
void stage_env_fade_fog_color(uint32_t rgb, int frames) { g_fog_color.start(rgb, frames); }
void stage_env_fade_fog_range(float start, float end, float density, int frames) {
  g_fog_start.start(start, frames);
  g_fog_end.start(end, frames);
  g_fog_density.start(density, frames);
}
void stage_env_fade_clear_color(uint32_t rgb, int frames) { g_clear.start(rgb, frames); }
// A mode is not blended but switched whole at the next update. The number is one higher than the
// record's fog_mode, as the restore shows.
void stage_env_set_fog_mode(int table_mode) {
  g_fog_mode = table_mode;
  g_fog_mode_pending = true;
}
void stage_env_restore_diffuse(int frames) { g_diffuse.start(g_force.diffuse, frames); }
void stage_env_restore_ambient(int frames) { g_ambient.start(g_force.ambient, frames); }
void stage_env_restore_fog_color(int frames) { g_fog_color.start(g_force.fog_color & 0xFFFFFF, frames); }
void stage_env_restore_fog_range(int frames) {
  stage_env_fade_fog_range(g_force.fog_start, g_force.fog_end, g_force.fog_density, frames);
}
void stage_env_restore_clear_color(int frames) { g_clear.start(g_force.clear_color & 0xFFFFFF, frames); }
void stage_env_restore_fog_mode() { stage_env_set_fog_mode(g_force.fog_mode + 1); }

// Counts the values still fading, 0 to 9; a waiting fog mode is not included.
int stage_env_fades_active() {
  return g_diffuse.active + g_ambient.active + g_specular.active + g_direction.active + g_fog_color.active +
         g_fog_start.active + g_fog_end.active + g_fog_density.active + g_clear.active;
}
