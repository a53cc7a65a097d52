// Display record, devices, default states, render targets and the final-copy mirroring.
#include "gfx/display.h"

#include "core/boot.h"
#include "core/fatal.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/window.h"
#include "platform/d3d/direct3d.h"

#include <cstring>

d3d_device *g_gfx_device = nullptr;
d3d_present_params *g_gfx_present = nullptr;

namespace {

display_record g_display;
uint32_t g_clear_color;
d3d_material g_default_material;

struct target_block {
  d3d_texture *texture[gfx_target_count];
  d3d_surface *surface[gfx_target_count];
  d3d_surface *depth;        // 1024x512, shared by the targets
  d3d_surface *back_buffer;  // held while the targets exist
};
target_block g_targets[gfx_max_screens];

constexpr uint32_t k_target_size[gfx_target_count][2] = {{1024, 512}, {1024, 512}, {1024, 512}, {512, 256},
                                                          {256, 128},  {256, 256},  {128, 128},  {256, 128}};

int8_t setting(const char *key, int def) {
  int v = ini_get_int(key);
  return static_cast<int8_t>(v == kIniAbsent ? def : (v & 0xFF));
}

int fail(int code) {
  fatal_halt(5, 1020, code);
  return 0;
}

target_block &current_targets() { return g_targets[g_display.current_screen & 1]; }

}  // namespace

display_record *gfx_get_display() { return &g_display; }

d3d_present_params *gfx_select_screen(d3d_device **device_out, int screen) {
  if (screen < 0 || screen >= gfx_max_screens) screen = 0;
  g_display.current_screen = static_cast<int8_t>(screen);
  if (device_out) *device_out = g_display.screen[screen].device;
  g_gfx_present = &g_display.screen[screen].present;
  return g_gfx_present;
}

int gfx_get_current_screen() { return g_display.current_screen; }

void gfx_read_settings() {
  g_display.fullscreen = setting("FULLSCREEN", 1);
  g_display.configured_screens = setting("NR_SCREEN", 2);
  g_display.tex_use_sysmem = setting("TEX_USE_SYSMEM", 0);
  g_display.quad_size_tex = setting("QUAD_SIZE_TEX", 0);
  if (boot_get_no_mirror_flip()) g_display.no_mirror = 1;
}

int gfx_is_fullscreen() { return g_display.fullscreen; }
int gfx_get_configured_screens() { return g_display.configured_screens; }
int gfx_get_total_width() { return g_display.total_width; }

int gfx_create_devices() {
  d3d_object *d3d = d3d_create_object();
  if (!d3d) {
    sys_log("error: Direct3D の作成に失敗しました。\n");
    return fail(80);
  }
  g_display.d3d = d3d;
  // Fewer adapters than asked gives one screen; whatever was asked, one or two are used.
  int screens = g_display.configured_screens;
  if (d3d->adapter_count() < screens) screens = 1;
  if (screens < 1) screens = 1;
  if (screens > gfx_max_screens) screens = gfx_max_screens;
  g_display.screens = static_cast<int8_t>(screens);
  g_display.total_width = screens * 640;
  sys_place_windows(screens);

  for (int i = 0; i < screens; i++) {
    screen_block &sb = g_display.screen[i];
    d3d->get_adapter_caps(i, &sb.caps);
    const uint32_t display_format = d3d->adapter_display_format(i);
    d3d_present_params p;
    p.back_buffer_width = 640;
    p.back_buffer_height = 480;
    p.back_buffer_format = g_display.fullscreen ? d3d_fmt_x8r8g8b8 : display_format;
    p.back_buffer_count = 2;
    p.windowed = g_display.fullscreen ? 0 : 1;
    p.auto_depth_stencil = 1;
    p.depth_stencil_format =
        d3d->check_depth_format(i, display_format, d3d_fmt_d24s8) == d3d_ok ? d3d_fmt_d24s8 : d3d_fmt_d16;
    p.presentation_interval = g_display.fullscreen ? (i == 0 ? 1u : 0x80000000u) : 0u;
    sb.present = p;

    d3d_device *dev = nullptr;
    if (sb.caps.vertex_shader_version >= 0x101) {
      const int kinds[3] = {d3d_kind_hal_hw, d3d_kind_hal_sw, d3d_kind_ref};
      const int numbers[3] = {0, 2, 3};
      for (int k = 0; k < 3 && !dev; k++)
        if (d3d->create_device(i, kinds[k], screens, p, &dev) == d3d_ok) g_display.device_kind = numbers[k];
        else dev = nullptr;
      g_display.hw_vertex_processing = 1;
      if (!dev) {
        sys_log("HALBERN: Direct3D の初期化に失敗しました。\n");
        d3d->release();
        g_display.d3d = nullptr;
        return fail(90);
      }
    } else {
      const int kinds[2] = {d3d_kind_hal_sw, d3d_kind_ref};
      for (int k = 0; k < 2 && !dev; k++)
        if (d3d->create_device(i, kinds[k], screens, p, &dev) == d3d_ok) g_display.device_kind = k + 1;
        else dev = nullptr;
      g_display.hw_vertex_processing = 0;
      if (!dev) return fail(91);
    }
    sb.device = dev;
  }
  gfx_select_screen(&g_gfx_device, 0);
  g_display.vs_capable = g_display.screen[0].caps.vertex_shader_version >= 0x101;
  g_display.ps_capable = g_display.screen[0].caps.pixel_shader_version >= 0x103;
  g_display.overlay_depth_clear = 1;
  g_display.screen[0].x_offset = g_display.screen[1].x_offset = 0;
  g_display.frame_count = 0;
  return 1;
}

void gfx_set_default_states() {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  const uint32_t rs[][2] = {
      {d3d_rs_zenable, 1}, {d3d_rs_fillmode, d3d_fill_solid}, {d3d_rs_shademode, d3d_shade_gouraud},
      {d3d_rs_zwriteenable, 1}, {d3d_rs_alphatestenable, 1}, {d3d_rs_alpharef, 4},
      {d3d_rs_alphafunc, d3d_cmp_greaterequal}, {d3d_rs_srcblend, d3d_blend_srcalpha},
      {d3d_rs_destblend, d3d_blend_invsrcalpha}, {d3d_rs_cullmode, d3d_cull_cw}, {d3d_rs_zfunc, d3d_cmp_lessequal},
      {d3d_rs_ditherenable, 1}, {d3d_rs_alphablendenable, 1}, {d3d_rs_fogenable, 1}, {d3d_rs_specularenable, 0},
      {d3d_rs_fogtablemode, d3d_fog_linear}, {d3d_rs_edgeantialias, 0}, {d3d_rs_rangefogenable, 0},
      {d3d_rs_stencilenable, 1}, {d3d_rs_clipping, 1}, {d3d_rs_lighting, 1}, {d3d_rs_fogvertexmode, d3d_fog_none},
      {d3d_rs_colorvertex, 1}, {d3d_rs_localviewer, 1}, {d3d_rs_normalizenormals, 0},
      {d3d_rs_diffusematerialsource, d3d_mcs_color1}, {d3d_rs_specularmaterialsource, d3d_mcs_color2},
      {d3d_rs_ambientmaterialsource, d3d_mcs_color1}, {d3d_rs_emissivematerialsource, d3d_mcs_material},
      {d3d_rs_multisampleantialias, 0}, {d3d_rs_indexedvertexblendenable, 0}, {d3d_rs_vertexblend, 0},
      {d3d_rs_blendop, d3d_blendop_add}};
  for (auto &s : rs) d->set_render_state(s[0], s[1]);
  const bool aniso = g_display.screen[g_display.current_screen & 1].caps.max_anisotropy >= 2;
  for (uint32_t st = 0; st < 4; st++) {
    d->set_texture_stage_state(st, d3d_tss_minfilter, d3d_texf_linear);
    d->set_texture_stage_state(st, d3d_tss_magfilter, d3d_texf_linear);
    d->set_texture_stage_state(st, d3d_tss_mipfilter, d3d_texf_linear);
    if (aniso) d->set_texture_stage_state(st, d3d_tss_colorop, d3d_top_modulate);
    else if (st == 0) d->set_texture_stage_state(st, d3d_tss_colorop, d3d_top_selectarg1);
    d->set_texture_stage_state(st, d3d_tss_colorarg1, d3d_ta_texture);
    d->set_texture_stage_state(st, d3d_tss_colorarg2, d3d_ta_current);
    d->set_texture_stage_state(st, d3d_tss_alphaop, d3d_top_modulate);
    d->set_texture_stage_state(st, d3d_tss_alphaarg1, d3d_ta_texture);
    d->set_texture_stage_state(st, d3d_tss_alphaarg2, d3d_ta_current);
    d->set_texture_stage_state(st, d3d_tss_addressu, d3d_taddress_wrap);
    d->set_texture_stage_state(st, d3d_tss_addressv, d3d_taddress_wrap);
  }
  g_default_material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}, 30.0f};
}

int gfx_create_render_targets() {
  d3d_device *d = g_gfx_device;
  target_block &tb = current_targets();
  if (!d) return fail(20);
  if (d->get_render_target(&tb.back_buffer) != d3d_ok) return fail(20);
  d3d_surface_desc desc;
  if (tb.back_buffer->get_desc(&desc) != d3d_ok) return fail(21);
  if (d->create_depth_stencil_surface(1024, 512, g_gfx_present->depth_stencil_format, &tb.depth) != d3d_ok)
    return fail(22);
  for (int t = 0; t < gfx_target_count; t++) {
    if (d->create_texture(k_target_size[t][0], k_target_size[t][1], 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8,
                          d3d_pool_default, &tb.texture[t]) != d3d_ok)
      return fail(23);
    if (tb.texture[t]->get_surface_level(0, &tb.surface[t]) != d3d_ok) return fail(24);
    d3d_surface *kept = nullptr;
    if (d->get_depth_stencil_surface(&kept) != d3d_ok) return fail(25);
    if (d->set_render_target(tb.surface[t], tb.depth) != d3d_ok) {
      if (kept) kept->release();
      return fail(26);
    }
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF000000, 1.0f, 0);
    d->set_render_target(tb.back_buffer, kept);
    if (kept) kept->release();
  }
  return 1;
}

void gfx_release_render_targets() {
  target_block &tb = current_targets();
  for (int t = gfx_target_count - 1; t >= 0; t--) {
    if (tb.surface[t]) tb.surface[t]->release();
    if (tb.texture[t]) tb.texture[t]->release();
    tb.surface[t] = nullptr;
    tb.texture[t] = nullptr;
  }
  if (tb.depth) tb.depth->release();
  if (tb.back_buffer) tb.back_buffer->release();
  tb.depth = tb.back_buffer = nullptr;
}

d3d_texture *gfx_get_target_texture(int t) { return (t >= 0 && t < gfx_target_count) ? current_targets().texture[t] : nullptr; }
d3d_surface *gfx_get_target_surface(int t) { return (t >= 0 && t < gfx_target_count) ? current_targets().surface[t] : nullptr; }
d3d_surface *gfx_get_back_buffer() { return current_targets().back_buffer; }
d3d_surface *gfx_get_target_depth() { return current_targets().depth; }

void gfx_apply_mirror_mode() {
  switch (machine_get_cabinet_variant()) {
    case 0:
      g_display.screen[0].final_copy_flags = g_display.no_mirror ? 0 : 2;
      g_display.screen[1].final_copy_flags = 0;
      break;
    case 2:
      g_display.screen[0].final_copy_flags = 2;
      break;
    default:
      g_display.screen[0].final_copy_flags = g_display.screen[1].final_copy_flags = 0;
  }
}

void gfx_set_screen_x_offset(int screen, int pixels) {
  if (screen >= 0 && screen < gfx_max_screens) g_display.screen[screen].x_offset = pixels;
}
int gfx_get_screen_x_offset(int screen) {
  return (screen >= 0 && screen < gfx_max_screens) ? g_display.screen[screen].x_offset : 0;
}

uint32_t gfx_set_clear_color(uint32_t argb) { return g_clear_color = argb; }
uint32_t gfx_get_clear_color() { return g_clear_color; }
d3d_material *gfx_get_default_material() { return &g_default_material; }
void gfx_load_nomodel() { g_display.fallback_model = mdl_find_model("CMN", "ZL_NOMODEL"); }
model_handle gfx_get_nomodel() { return g_display.fallback_model; }
int gfx_get_frame_count() { return g_display.frame_count; }

void gfx_request_frame_filter(int value, int which) {
  if (which == 0) g_display.frame_filter_request = static_cast<uint8_t>(value);
  else g_display.frame_filter_level = static_cast<uint8_t>(value);
}

void gfx_skip_overlay_depth_clear() { g_display.overlay_depth_clear = 0; }

// Resets the whole record (start-up step 0) and the screens' target slots.
void gfx_zero_display() {
  g_display = display_record{};
  std::memset(g_targets, 0, sizeof g_targets);
  g_gfx_device = nullptr;
  g_gfx_present = nullptr;
}
