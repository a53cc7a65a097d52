// Shader post filters: the 13 slots, the 23 filter types, the afterimage pre-pass, the warp grid's
// parameter routines and the screen ripple.
#include "gfx/shader.h"

#include "core/frame_timing.h"
#include "core/ini.h"
#include "core/log.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "platform/crt/rand.h"
#include "platform/d3dx/texture.h"
#include "platform/os/drives.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Both screens share these slots: only the textures are kept per screen. A slot stores bare
// pointers for its data and params, which are read at each draw, so a caller's array has to
// outlive its use here.
shader_filter_slot g_slots[shader_filter_slots];

const char *const k_files[shader_filter_textures] = {"scanline.bmp", "filter00.bmp", "filter01.bmp", "filter02.bmp",
                                                     "filter03.bmp"};
// Index for index with k_files. Entries 1 and 2 feed types 6 and 7, where post7 reads green and
// blue as texture coordinates and alpha as brightness; block compression would make those
// coordinates coarse and leave alpha at most one bit.
const uint32_t k_formats[shader_filter_textures] = {d3d_fmt_dxt1, d3d_fmt_a8r8g8b8, d3d_fmt_a8r8g8b8, d3d_fmt_dxt1,
                                                    d3d_fmt_dxt1};

struct filter_screen {
  d3d_texture *tex[shader_filter_textures] = {};
  d3d_texture *accum_copy = nullptr;  // what the pre-pass reads while it writes the accumulation
  d3d_surface *accum_copy_surface = nullptr;
};
// Direct3D resources belong to the device that made them, so each screen holds its own set.
filter_screen g_screen[gfx_max_screens];
filter_screen &cur() { return g_screen[gfx_get_current_screen() & 1]; }

// Advanced once per type 4 draw, not once per frame, and shared by both screens and all slots that
// run type 4.
float g_scan;  // type 4's scan-line scroll in texels

struct ripple_state {
  bool running = false;
  int t = 0;
  float params[5] = {};
};
ripple_state g_ripple;

// True for slots whose source fills its texture up to coordinate 1; the others read just the
// screen-sized corner of a larger texture.
bool whole_texture(int slot) { return (slot >= 1 && slot <= 4) || (slot >= 6 && slot <= 9); }

// Vertices of the geometry, in pixels of a w x h viewport.
struct tl4_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float t[4][2];
};
// 16 bytes of position, 4 of colour and 4 x 8 of coordinates. The size is also the stride passed
// to the draw call, and the order has to match the screen declaration with four coordinate sets.
static_assert(sizeof(tl4_vertex) == 52);

constexpr int k_grid_cols = 24, k_grid_rows = 16;
// Each column gives 17 rows x 2 = 34 vertices, so 24 columns give 816. The 23 joins add two
// repeated vertices each (46), and the closing repeat adds one.
constexpr int k_grid_vertices = k_grid_cols * (k_grid_rows + 1) * 2 + (k_grid_cols - 1) * 2 + 1;  // 863
static_assert(k_grid_vertices == 863);

void used_area(bool whole, float *u, float *v) {
  // The screen quads' extents: 640 and 480 texels over the texture size less half a texel.
  *u = whole ? 1.0f : 0.6253054f;
  *v = whole ? 1.0f : 0.9384164f;
}

void draw_quad(d3d_device *d, bool whole, int w, int h) {
  float U, V;
  used_area(whole, &U, &V);
  // Direct3D of this kind puts pixel centres on whole coordinates, so the quad is shifted by half
  // a pixel to line texels up with pixels. A width of 640 spans -0.5 to 639.5.
  const float r = static_cast<float>(w) - 0.5f, b = static_cast<float>(h) - 0.5f;
  const gfx_tl_vertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                              {-0.5f, b, 0.5f, 1, 0xFFFFFFFF, 0, V},
                              {r, b, 0.5f, 1, 0xFFFFFFFF, U, V},
                              {r, -0.5f, 0.5f, 1, 0xFFFFFFFF, U, 0}};
  d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]);
}

// Draws the quad with four coordinate sets: set 0 is upright, and sets 1 to 3 are the same picture
// turned by quarter turns, so one texture bound to several stages does not show the same pattern
// twice in place.
void draw_turned(d3d_device *d, bool whole, int variant, int w, int h) {
  float U, V;
  used_area(whole, &U, &V);
  const float r = static_cast<float>(w) - 0.5f, b = static_cast<float>(h) - 0.5f;
  const float pos[4][2] = {{-0.5f, -0.5f}, {-0.5f, b}, {r, b}, {r, -0.5f}};
  const float uv[4][2] = {{0, 0}, {0, V}, {U, V}, {U, 0}};
  tl4_vertex v[4];
  for (int i = 0; i < 4; i++) {
    v[i] = {pos[i][0], pos[i][1], 0.5f, 1, 0xFFFFFFFF, {}};
    v[i].t[0][0] = uv[i][0];
    v[i].t[0][1] = uv[i][1];
    for (int k = 1; k < 4; k++) {
      // Corners run around the quad, so adding to the index turns the picture. With variant 0, set
      // 1 at corner 0 takes the coordinates of corner 1; with variant 3 it takes (0 + 1 + 3) & 3 =
      // 0 and stays upright.
      const int c = (i + k + variant) & 3;
      v[i].t[k][0] = uv[c][0];
      v[i].t[k][1] = uv[c][1];
    }
  }
  d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]);
}

// Draws the picture as a mesh, because the warp programs move vertices and leave texture
// coordinates alone. A plain quad has only its corners to move, so a ripple inside it would not
// show.
void draw_grid(d3d_device *d, bool whole, int w, int h) {
  float U, V;
  used_area(whole, &U, &V);
  std::vector<gfx_tl_vertex> g;
  g.reserve(k_grid_vertices);
  auto at = [&](int c, int r) {
    const float fx = static_cast<float>(c) / k_grid_cols, fy = static_cast<float>(r) / k_grid_rows;
    return gfx_tl_vertex{fx * static_cast<float>(w) - 0.5f, fy * static_cast<float>(h) - 0.5f, 0.5f, 1, 0xFFFFFFFF,
                         fx * U, fy * V};
  };
  for (int c = 0; c < k_grid_cols; c++) {
    // Repeating the last vertex of one column and the first of the next makes zero-area triangles
    // that join the columns in one strip. Two extra vertices per join keep the count even, so the
    // winding order does not flip.
    if (c) g.push_back(g.back());
    for (int r = 0; r <= k_grid_rows; r++) {
      if (c && r == 0) g.push_back(at(c + 1, 0));
      g.push_back(at(c + 1, r));
      g.push_back(at(c, r));
    }
  }
  g.push_back(g.back());
  d->draw_primitive_up(d3d_pt_trianglestrip, static_cast<uint32_t>(g.size() - 2), g.data(), sizeof(gfx_tl_vertex));
}

void set_ps4(d3d_device *d, int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  d->set_pixel_shader_constant(static_cast<uint32_t>(reg), v, 1);
}
void set_vs4(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  shader_set_constant(reg, v, 1);
}

// Parameter routines: write the warp constants and select the warp program.
void run_routine(const shader_filter_slot &s) {
  const float *p = s.params;
  if (s.mode == 1) {
    // The order changes on the way in: p[0] is the amplitude (c20.x), p[1] the reach (c22), p[2]
    // the overall scale (c20.y) and p[3], p[4] the centre (c21). Five floats are read.
    if (p) {
      set_vs4(20, p[0], p[2], p[1], 0);
      set_vs4(21, p[3], p[4], 1, 1);
      set_vs4(22, p[1], p[1], p[1], p[1]);
    } else {
      // Amplitude 0 and scale 1 leave each vertex where it was, so mode 1 without params draws the
      // picture unwarped.
      set_vs4(20, 0, 1, 0.5f, 0.5f);
      set_vs4(21, 0.5f, 0.5f, 1, 1);
      set_vs4(22, 1, 1, 1, 1);
    }
    shader_set_vs_if_created(shader_vs_post2);
  } else {
    // c20 and c21 hold the cosine series coefficients from 1 to -1/14!, and c22 holds 1, 1/(2 pi),
    // 2 pi and pi.
    set_vs4(20, 1, -1.0f / 2, 1.0f / 24, -1.0f / 720);
    set_vs4(21, 1.0f / 40320, -1.0f / 3628800, 1.0f / 479001600, -1.0f / 87178291200.0f);
    set_vs4(22, 1, 1 / 6.2831853f, 6.2831853f, 3.14159265f);
    if (p)
      set_vs4(23, p[0], p[1], p[2], p[3]);
    else
      set_vs4(23, 0.5f, 0.5f, 1, 1);
    shader_set_vs_if_created(shader_vs_post9);
  }
}

// One draw of a filter.
struct pass {
  const shader_filter_slot *slot;  // routine and geometry
  bool whole;
  int ps;
  d3d_texture *stage[4];
  d3d_surface *target;
  int width, height;
};

void common_pass(const pass &p) {
  d3d_device *d = g_gfx_device;
  gfx_push_states();
  d->set_render_state(d3d_rs_fogenable, 0);
  d->set_texture_stage_state(0, d3d_tss_addressu, d3d_taddress_clamp);
  d->set_texture_stage_state(0, d3d_tss_addressv, d3d_taddress_clamp);
  d->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_point);
  d->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_point);
  d->set_render_state(d3d_rs_zwriteenable, 0);
  // The image replaces the target whatever depth the scene left there.
  d->set_render_state(d3d_rs_zenable, 0);
  d->set_render_state(d3d_rs_alphablendenable, 0);
  d3d_surface *depth = nullptr;
  // Setting the target also sets the depth surface, so the current one is fetched and passed back.
  // The getter adds a reference, which the release below gives up.
  d->get_depth_stencil_surface(&depth);
  d->set_render_target(p.target, depth);
  if (depth) depth->release();
  const d3d_viewport vp{0, 0, static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), 0, 1};
  // This must follow set_render_target, which resets the viewport to the whole surface. The
  // smaller passes draw into only part of theirs.
  d->set_viewport(vp);
  for (uint32_t st = 0; st < 4; st++) d->set_texture(st, p.stage[st]);
  const uint8_t geometry = p.slot ? p.slot->geometry : 0;
  const bool turned = (geometry & 0xFC) == shader_geometry_turned;
  // A slot with a mode gets its vertex program from the routine. Otherwise the geometry decides,
  // since turned quads carry four coordinate sets and need post_st4 to read them.
  if (p.slot && p.slot->mode)
    run_routine(*p.slot);
  else
    shader_set_vs_if_created(turned ? shader_vs_post_st4 : shader_vs_post);
  shader_set_ps_if_created(p.ps);
  if (turned)
    draw_turned(d, p.whole, geometry & 3, p.width, p.height);
  else if (geometry == shader_geometry_quad)
    draw_quad(d, p.whole, p.width, p.height);
  else
    draw_grid(d, p.whole, p.width, p.height);
  shader_clear_ps();
  // Unbinding matters because the next pass may render into a texture this one read, or read the
  // one it wrote.
  for (uint32_t st = 0; st < 4; st++) d->set_texture(st, nullptr);
  d->set_render_state(d3d_rs_zwriteenable, 1);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_fogenable, 1);
  gfx_pop_states();
}

// Falls back to the default only when there is no array at all. There is no length to check, so
// the array must hold every index the type reads, such as four floats for type 2.
float param(const float *data, int i, float def) { return data ? data[i] : def; }

void zero_offsets() {
  for (int k = 0; k < 4; k++) shader_set_texel_offset(0, 0, k);
}

// Type 21: quarter and half resolution passes through targets 4 and 3, then the full size.
void run_blur(const pass &base, const float *data) {
  const float s = 0.1f * param(data, 0, 0);
  struct step {
    d3d_surface *target;
    int w, h;
    float k;
  };
  d3d_texture *input = base.stage[0];
  const step steps[3] = {{gfx_get_target_surface(4), 160, 120, 1},
                         {gfx_get_target_surface(3), 320, 240, 4},
                         {base.target, base.width, base.height, 24}};
  d3d_texture *const outputs[2] = {gfx_get_target_texture(4), gfx_get_target_texture(3)};
  for (int i = 0; i < 3; i++) {
    const float o = s * steps[i].k;
    shader_set_texel_offset(-o, -o, 0);
    shader_set_texel_offset(-o, o, 1);
    shader_set_texel_offset(o, o, 2);
    shader_set_texel_offset(o, -o, 3);
    pass p = base;
    p.stage[0] = p.stage[1] = p.stage[2] = p.stage[3] = input;
    p.target = steps[i].target;
    p.width = steps[i].w;
    p.height = steps[i].h;
    // The two inner passes hold a picture in part of their targets, as the screen does.
    if (i < 2) p.whole = false;
    if (p.target) common_pass(p);
    if (i < 2) input = outputs[i];
  }
}

void run_type(int slot_index, shader_filter_slot &s, d3d_texture *source, d3d_surface *target, int w, int h) {
  d3d_device *d = g_gfx_device;
  filter_screen &fs = cur();
  const float *v = s.data;
  pass p{&s, whole_texture(slot_index), shader_ps_post, {source, nullptr, nullptr, nullptr}, target, w, h};
  // Offsets persist from the previous filter, so they are cleared before the type sets those it
  // needs; otherwise a type 5 jitter would shift the next filter's samples.
  zero_offsets();
  // A type outside 1 to 22 is drawn as type 0, a plain copy, so the target is still filled.
  const int type = (s.type >= 1 && s.type <= 22) ? s.type : 0;
  auto all = [&](d3d_texture *t) { p.stage[1] = p.stage[2] = p.stage[3] = t; };
  auto set_n_offsets = [&](float k) {
    for (int n = 0; n < 4; n++) shader_set_texel_offset(k * static_cast<float>(n), k * static_cast<float>(n), n);
  };
  switch (type) {
  case 0:
    p.stage[1] = source;
    break;
  case 1:
  case 13: {  // grey, negative: c1 = (v, v, v, 1)
    const float a = param(v, 0, 1);
    p.ps = type == 1 ? shader_ps_post2 : shader_ps_postc;
    set_ps4(d, 1, a, a, a, 1);
    break;
  }
  case 2: {
    const float a = param(v, 0, 0.65f);
    p.ps = shader_ps_post3;
    set_ps4(d, 0, a, a, a, 1);
    set_ps4(d, 2, param(v, 1, 0.784f), param(v, 2, 0.569f), param(v, 3, 0.941f), 0);
    set_ps4(d, 3, 0.299f, 0.587f, 0.114f, 0);
    break;
  }
  case 3: {
    p.ps = shader_ps_post4;
    // Null data is not the same as passing 0.35: the default b is 0.75, while v[0] = 0.35 gives 1
    // - 0.2975 = 0.7025. With the defaults a mid grey of 0.5 comes out at about 0.506.
    const float a = param(v, 0, 0.35f), b = v ? 1 - 0.85f * v[0] : 0.75f;
    set_ps4(d, 0, a, a, a, 1);
    set_ps4(d, 1, b, b, b, 1);
    break;
  }
  case 4:
    p.ps = shader_ps_post5;
    p.stage[1] = source;
    p.stage[2] = fs.tex[0];
    g_scan += 0.5f;
    // The scroll steps through 0.5, 1, ... 16 and then returns to 0.5.
    if (g_scan > 16) g_scan -= 16;
    shader_set_texel_offset(0, g_scan, 2);
    break;
  case 5: {
    p.ps = shader_ps_post6;
    all(source);
    int n = static_cast<int>(param(v, 0, 15));
    // Zero would make the modulo below divide by zero, and a negative size is taken as its
    // absolute value. With n = 15 each offset falls in -7..7; with n = 8, in -4..3.
    if (n == 0) n = 1;
    if (n < 0) n = -n;
    for (int k = 0; k < 4; k++) {
      const float du = static_cast<float>(crt_rand() % n - n / 2);
      const float dv = static_cast<float>(crt_rand() % n - n / 2);
      shader_set_texel_offset(du, dv, k);
    }
    break;
  }
  case 6:
  case 7: {
    const float a = param(v, 0, 1);
    p.ps = shader_ps_post7;
    // post7 uses the filter texture as a map: its green and blue say where to sample the picture
    // on stage 3, and the constant blends that sample with the untouched picture on stage 2.
    p.stage[0] = p.stage[1] = fs.tex[type == 6 ? 1 : 2];
    p.stage[2] = p.stage[3] = source;
    set_ps4(d, 0, a, a, a, 1);
    break;
  }
  case 8:
    p.ps = shader_ps_post8;
    all(fs.tex[3]);
    break;
  case 9:
  case 10: {
    const float a = param(v, 0, 1);
    p.ps = type == 9 ? shader_ps_posta : shader_ps_post9;
    all(source);
    set_ps4(d, 2, a, a, a, 1);
    // Stage n reads n texels along the diagonal. Both programs compare stage 0 with stage 2, so
    // the edge they boost is a difference across two texels.
    set_n_offsets(1);
    break;
  }
  case 11:
  case 12: {
    p.ps = type == 11 ? shader_ps_postb : shader_ps_postl;
    all(source);
    // The second screen takes the vertical offset with the opposite sign. Stage 2 samples halfway
    // between stages 0 and 1.
    const float x = param(v, 0, 1.5f), y = gfx_get_current_screen() == 1 ? 1.5f : -1.5f;
    shader_set_texel_offset(x, y, 1);
    shader_set_texel_offset(x / 2, y / 2, 2);
    if (v)
      set_ps4(d, 4, (1 - v[1]) * 0.2f, (1 - v[2]) * 0.2f, (1 - v[3]) * 0.2f, 1);
    else
      set_ps4(d, 4, 0.14f, 0.17f, 0.2f, 1);
    break;
  }
  case 14:
  case 15:
  case 16: {
    p.ps = type == 14 ? shader_ps_postd : (type == 15 ? shader_ps_poste : shader_ps_postf);
    p.stage[1] = source;
    // For type 14 this is the blend towards the flat colour in c4, so the default of 1 hides the
    // picture entirely. For types 15 and 16 it lowers the picture's contrast around that colour.
    const float a = param(v, 0, type == 14 ? 1 : 0.77f);
    const float dr = type == 14 ? 0.8f : 0.5544f, dg = type == 14 ? 0.7f : 0.5005f, db = type == 14 ? 0.4f : 0.2772f;
    set_ps4(d, 3, a, a, a, 1);
    set_ps4(d, 4, param(v, 1, dr), param(v, 2, dg), param(v, 3, db), 1);
    break;
  }
  case 17:
    p.ps = shader_ps_postg;
    all(source);
    break;
  case 18:
    p.ps = shader_ps_posth;
    all(source);
    set_n_offsets(1);
    break;
  case 19:
    p.ps = shader_ps_postj;
    set_ps4(d, 0, 1, 1, 1, 1);
    break;
  case 20:
    p.ps = shader_ps_postk;
    p.stage[1] = p.stage[2] = fs.tex[4];
    for (int k = 1; k <= 2; k++) {
      // Gives even offsets from -6 to 8, new for each of the two grain samples at each draw.
      const float du = static_cast<float>((crt_rand() % 8) * 2 - 6);
      const float dv = static_cast<float>((crt_rand() % 8) * 2 - 6);
      shader_set_texel_offset(du, dv, k);
    }
    // Written to the slot, not to the pass, because common_pass reads the geometry through p.slot.
    // The frame count cycles the turn through four variants.
    s.geometry = static_cast<uint8_t>(shader_geometry_turned + (frame_get_count() & 3));
    break;
  case 21:
    p.ps = shader_ps_postp;
    run_blur(p, v);
    // run_blur has made its own draws up to the final target, so the shared common_pass below must
    // not run.
    return;
  case 22: {
    p.ps = shader_ps_postp;
    all(source);
    // With v[0] = 0.5 the four samples lie 0, 2, 4 and 6 texels along the diagonal and are
    // averaged into a streak. Without data all four coincide, giving a copy.
    set_n_offsets(4 * param(v, 0, 0));
    break;
  }
  default:
    break;
  }
  common_pass(p);
}

}  // namespace

void shader_filters_create() {
  for (auto &s : g_slots) s = shader_filter_slot{};
  g_scan = 0;
  g_ripple = ripple_state{};
  display_record *dr = gfx_get_display();
  // The loop selects each screen in turn and changes g_gfx_device with it, so the current screen
  // is noted here and selected again at the end.
  const int keep = gfx_get_current_screen();
  for (int sc = 0; sc < dr->screens && sc < gfx_max_screens; sc++) {
    d3d_device *dev = nullptr;
    gfx_select_screen(&dev, sc);
    g_gfx_device = dev;
    if (!dev) continue;
    filter_screen &fs = g_screen[sc];
    for (int i = 0; i < shader_filter_textures; i++) {
      // Textures already loaded are kept, so calling this again only retries the missing ones. A
      // failed load leaves null, is logged and does not stop the others.
      if (fs.tex[i]) continue;
      const std::string path = os_host_path((std::string(sys_get_data_dir()) + "\\shader\\" + k_files[i]).c_str());
      d3d_texture *t = nullptr;
      if (d3dx_create_texture_from_file(dev, path.c_str(), d3dx_default, d3dx_default, 1, 0, k_formats[i],
                                        d3d_pool_managed, d3dx_filter_linear, d3dx_filter_linear, 0, nullptr,
                                        &t) == d3d_ok)
        fs.tex[i] = t;
      else
        sys_log("shader: filter texture \"%s\" not loaded on screen %d\n", k_files[i], sc);
    }
    int n = 0;
    for (auto *t : fs.tex) n += t != nullptr;
    sys_log("shader: screen %d: %d of %d filter textures\n", sc, n, shader_filter_textures);
  }
  d3d_device *dev = nullptr;
  gfx_select_screen(&dev, keep);
  g_gfx_device = dev;
}

void shader_filters_release() {
  for (auto &fs : g_screen)
    for (auto &t : fs.tex)
      if (t) {
        t->release();
        t = nullptr;
      }
}

void shader_filters_init_screen() {
  // Releasing first lets this be called repeatedly without leaking. The copy is in the default
  // pool, which does not survive a device reset, unlike the managed filter textures, and so has
  // its own create and release pair.
  shader_filters_release_screen();
  filter_screen &fs = cur();
  d3d_device *d = g_gfx_device;
  if (!d) return;
  if (d->create_texture(1024, 512, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &fs.accum_copy) !=
      d3d_ok) {
    // Without the copy the pre-pass still runs, reading the accumulation texture directly.
    fs.accum_copy = nullptr;
    return;
  }
  if (fs.accum_copy->get_surface_level(0, &fs.accum_copy_surface) != d3d_ok) fs.accum_copy_surface = nullptr;
}

void shader_filters_release_screen() {
  filter_screen &fs = cur();
  if (fs.accum_copy_surface) fs.accum_copy_surface->release();
  if (fs.accum_copy) fs.accum_copy->release();
  fs.accum_copy_surface = nullptr;
  fs.accum_copy = nullptr;
}

void shader_set_filter_type(int slot, int type, const float *data) {
  if (slot < 0 || slot >= shader_filter_slots) return;
  // The type is stored unchecked and is independent of the slot's mode, so a filter and a warp can
  // share one slot and one draw.
  g_slots[slot].type = type;
  g_slots[slot].data = data;
}

void shader_set_filter_slot(int slot, int mode, const float *params) {
  if (slot < 0 || slot >= shader_filter_slots) return;
  shader_filter_slot &s = g_slots[slot];
  // Any other mode switches the warp off and returns the slot to the plain quad.
  if (mode == 1 || mode == 2) {
    s.mode = mode;
    s.params = params;
    s.geometry = shader_geometry_grid;
  } else {
    s.mode = 0;
    s.params = nullptr;
    s.geometry = shader_geometry_quad;
  }
}

void shader_set_prepass_level(int slot, int level) {
  // Levels run from 0, which is off, to 255; only the low eight bits are kept.
  if (slot >= 0 && slot < shader_filter_slots) g_slots[slot].prepass = static_cast<uint8_t>(level);
}

int shader_filter_active(int slot) {
  if (slot < 0 || slot >= shader_filter_slots) return 0;
  // A pre-pass level alone does not make a slot active.
  return g_slots[slot].mode != 0 || g_slots[slot].type != 0;
}

const shader_filter_slot *shader_get_filter_slot(int slot) {
  return slot >= 0 && slot < shader_filter_slots ? &g_slots[slot] : nullptr;
}

d3d_texture *shader_get_filter_texture(int n) {
  return n >= 0 && n < shader_filter_textures ? cur().tex[n] : nullptr;
}

void shader_run_filter(int slot, d3d_texture *source, d3d_surface *target, int width, int height,
                       d3d_texture *accum_texture, d3d_surface *accum_surface) {
  d3d_device *d = g_gfx_device;
  if (slot < 0 || slot >= shader_filter_slots || !d || !source || !target) return;
  gfx_trace("filter %d", slot);
  shader_filter_slot &s = g_slots[slot];
  if (s.prepass && accum_texture && accum_surface) {
    // The pre-pass reads the accumulation it writes: it reads a copy taken first.
    filter_screen &fs = cur();
    d3d_texture *previous = accum_texture;
    if (fs.accum_copy_surface && d->copy_rects(accum_surface, nullptr, fs.accum_copy_surface, 0, 0) == d3d_ok)
      previous = fs.accum_copy;
    // The level weighs the new picture against the old: 64 gives about 0.25, so three quarters of
    // the mix is the previous accumulation, while 255 leaves no trail.
    const float a = static_cast<float>(s.prepass) / 255.0f;
    zero_offsets();
    set_ps4(d, 0, 1, 1, 1, a);
    // A blank slot keeps this slot's warp and geometry out of the accumulation. They apply once,
    // in the final draw; otherwise the distortion would build up from frame to frame.
    const shader_filter_slot plain{};
    common_pass({&plain, whole_texture(slot), shader_ps_posti, {source, previous, nullptr, nullptr}, accum_surface,
                 width, height});
    // From here the filter works on the blended accumulation instead of the raw picture.
    source = accum_texture;
  }
  run_type(slot, s, source, target, width, height);
}

void shader_ripple_start(const vec3 *point) {
  // A ripple in progress is not restarted or moved.
  if (g_ripple.running || !point) return;
  int px = 0, py = 0;
  if (!gfx_world_to_screen(0, point, &px, &py)) return;
  // Maps 640 x 480 pixels to -1..1, the space the warp works in: px = 480 gives 0.5. A centre may
  // lie somewhat beyond the left or right edge, but not above or below the screen.
  const float x = (static_cast<float>(px) - 320) / 320, y = (static_cast<float>(py) - 240) / 240;
  if (!(std::fabs(x) < 1.5f && std::fabs(y) < 1)) return;
  g_ripple.running = true;
  g_ripple.t = 0;
  const float p[5] = {0, 2, 1, x, y};
  for (int i = 0; i < 5; i++) g_ripple.params[i] = p[i];
}

void shader_ripple_update() {
  if (!g_ripple.running) {
    shader_set_filter_slot(0, 0, nullptr);
    return;
  }
  // The factor is pi / 15, so steps 0 to 15 cover half a sine wave: the strength starts at 0,
  // peaks near 0.03 at steps 7 and 8 and is back to 0 at step 15, so the warp ends without a jump.
  g_ripple.params[0] = std::sin(static_cast<float>(g_ripple.t) * 0.20943952f) * 0.03f;
  shader_set_filter_slot(0, 1, g_ripple.params);
  // Step 15 is still drawn; the next update finds the flag off and takes the warp off slot 0.
  if (g_ripple.t == 15) g_ripple.running = false;
  g_ripple.t++;
}

// Takes the warp off slot 0 but keeps the running flag, so an unfinished ripple returns at its
// next update.
void shader_ripple_stop() { shader_set_filter_slot(0, 0, nullptr); }
// Only drops the flag; slot 0 keeps its warp until the next update clears it.
void shader_ripple_clear() { g_ripple.running = false; }
int shader_ripple_running() { return g_ripple.running ? 1 : 0; }
void shader_filters_reset_animation() { g_scan = 0; }
