// The renderer's display record, screens, render targets and frame, as the DISP task drives it.
// Every renderer routine works on the current screen: g_gfx_device and the current screen index.
#pragma once
#include "gfx/model_files.h"
#include "platform/d3d/d3d.h"

#include <cstdint>

// Screen and camera indices are distinct types so that a swapped argument does not compile.
enum class screen_id : int {};
enum class camera_id : int {};

constexpr int gfx_max_screens = 2;
constexpr int gfx_target_count = 8;
constexpr int gfx_no_device = -1;  // gfx_render_frame: a screen in use has no device

struct screen_block {
  d3d_device *device;
  d3d_present_params present;
  d3d_caps caps;
  int32_t final_copy_flags;  // 2 mirrors the final copy left to right
  int32_t x_offset;
};

struct display_record {
  int8_t screens;
  int8_t current_screen;
  uint8_t vs_capable, ps_capable;
  uint8_t device_kind;
  int8_t fullscreen;
  int8_t configured_screens;
  int8_t tex_use_sysmem;
  int8_t quad_size_tex;
  uint8_t hw_vertex_processing;
  uint8_t overlay_depth_clear;
  uint8_t frame_filter_request;
  uint8_t frame_filter_level;
  int32_t frame_count;
  model_handle fallback_model;
  int32_t total_width;
  class d3d_object *d3d;
  screen_block screen[gfx_max_screens];
  int32_t no_mirror;
};

// Pre-transformed vertex: position, rhw, diffuse, one coordinate set.
struct gfx_tl_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t gfx_fvf_tl = d3d_fvf_xyzrhw | d3d_fvf_diffuse | 0x100;

extern d3d_device *g_gfx_device;           // device of the current screen
extern d3d_present_params *g_gfx_present;  // present parameters of the current screen

display_record *gfx_get_display();
d3d_present_params *gfx_select_screen(d3d_device **device_out, int screen);
int gfx_get_current_screen();
void gfx_read_settings();
int gfx_is_fullscreen();
int gfx_get_configured_screens();
int gfx_get_total_width();
int gfx_create_devices();  // 1 ok, 0 fatal error raised
void gfx_set_default_states();
int gfx_create_render_targets();  // 1 ok, 0 fatal error raised
void gfx_release_render_targets();
d3d_texture *gfx_get_target_texture(int target);
d3d_surface *gfx_get_target_surface(int target);
d3d_surface *gfx_get_back_buffer();
d3d_surface *gfx_get_target_depth();
void gfx_apply_mirror_mode();
void gfx_set_screen_x_offset(int screen, int pixels);
int gfx_get_screen_x_offset(int screen);
uint32_t gfx_set_clear_color(uint32_t argb);  // returns the colour set
uint32_t gfx_get_clear_color();
d3d_material *gfx_get_default_material();
void gfx_load_nomodel();
model_handle gfx_get_nomodel();
int gfx_get_frame_count();
void gfx_request_frame_filter(int value, int which);  // which 0: request, else level
void gfx_skip_overlay_depth_clear();

// Start-up, frame and shutdown.
int gfx_init_step();     // 1 done, 0 not yet, -1 device creation failed
int gfx_render_frame();  // the new frame count, or gfx_no_device without rendering
void gfx_shutdown();     // releases everything, devices last; the windows may be gone already
void gfx_init_screen_resources(int screen);
void gfx_release_screen_resources(int screen);
void gfx_present();
void gfx_reset_device(int screen);
void gfx_draw_loading_screen();
void gfx_reset_loading_screen();
void gfx_clear_frame_callbacks();
int gfx_add_frame_callback(void (*fn)());  // slot 0..3, 4 when all are taken
void gfx_remove_frame_callback(void (*fn)());
void gfx_run_frame_callbacks();
int gfx_get_debug_letter_flag(int code);  // always 0

// Pass trace for tests: when a hook is set, the frame reports each pass by name.
using gfx_trace_fn = void (*)(const char *text);
void gfx_set_trace_hook(gfx_trace_fn fn);
void gfx_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
