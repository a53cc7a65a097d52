// System-font text: the string-texture table, strings rendered into textures, and the font-object
// layer drawn per frame or baked into render target 2.
#include "gfx/text_sysfont.h"

#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "gfx/text_local.h"
#include "platform/d3dx/font.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Draws text with system fonts in two ways. text_render_to_texture rasterises a string in memory
// and writes its coverage into a texture, which a table holds per slot and screen. The font-object
// layer instead queues strings in a shared pool and draws them with one font per screen, either
// through a frame callback or once into render target 2, from where text_draw_baked_layer shows
// them as sprites. There is one layer at a time: creating another releases the previous one and
// its queue. Queued strings last until the last screen has drawn them.
const char *const k_faces[5] = {"DFPOPMix-W5", "DFTFLeiSho-W5", "DFHSGothic-W9", "ＭＳ ゴシック", "ＭＳ ゴシック"};
constexpr int k_dxfont_format = 1024;
constexpr int k_max_texture = 2048;

// This table holds the textures until text_release_string_textures. A caller's slot is a second
// copy of the pointer that is not cleared then, so the caller must reset it before rendering
// again.
d3d_texture *g_string_textures[text_string_texture_slots][gfx_max_screens];

text_dxfont_layer g_layer;
// Queue entries point straight into this pool, so it may be reused only when the entry count is
// reset too.
char g_pool[text_dxfont_pool_bytes];
d3dx_font *g_fonts[gfx_max_screens];
bool g_callback;
// Kept apart from the layer, whose margin is reset when another layer is created while the baked
// image is still being drawn.
int g_baked_margin;
d3d_texture *g_baked[gfx_max_screens];  // one array, so the baked sprites share a batch

int screens() {
  const int n = gfx_get_display()->screens;
  return n < gfx_max_screens ? n : gfx_max_screens;
}

void select_screen(int s) { gfx_select_screen(&g_gfx_device, s); }

// Rounds up: 640 gives 1024 and 512 stays 512; zero or less gives 1. The caller caps v at
// k_max_texture, so the shift can't overflow.
uint32_t next_pow2(int v) {
  uint32_t p = 1;
  while (p < static_cast<uint32_t>(v)) p <<= 1;
  return p;
}

// Coverage (the blue byte of the bitmap) into the texture's texels.
void apply_coverage(uint32_t format, d3d_locked_rect &lr, const std::vector<uint32_t> &bmp, uint32_t w, uint32_t h,
                    uint32_t flags, uint32_t color) {
  // By default uncovered texels keep their contents, so several strings can be laid into one
  // texture. Keeping the larger alpha stops a soft edge from thinning text already there.
  const bool keep_max = flags & text_rtt_keep_max_alpha, clear = flags & text_rtt_clear_uncovered;
  for (uint32_t y = 0; y < h; y++) {
    uint8_t *row = static_cast<uint8_t *>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch);
    for (uint32_t x = 0; x < w; x++) {
      const uint32_t blue = bmp[static_cast<size_t>(y) * w + x] & 0xFF;
      if (format == d3d_fmt_a8r8g8b8 || format == d3d_fmt_x8r8g8b8) {
        uint32_t texel;
        std::memcpy(&texel, row + x * 4, 4);
        if (blue > 0) {
          const uint32_t old = texel >> 24;
          // Coverage becomes the alpha; the top byte of the colour argument is ignored.
          texel = (keep_max && old > blue ? old : blue) << 24 | (color & 0xFFFFFF);
        } else if (clear) {
          texel = 0;
        }
        std::memcpy(row + x * 4, &texel, 4);
      } else if (format == d3d_fmt_a4r4g4b4) {
        uint16_t texel;
        std::memcpy(&texel, row + x * 2, 2);
        // Only 4 bits of coverage fit, so values below 16 count as uncovered in this format.
        const uint32_t c = blue >> 4;
        if (c > 0) {
          const uint32_t old = texel >> 12;
          const uint32_t a = keep_max && old > c ? old : c;
          // Takes the high nibble of each colour channel: 0xFF8040 at full coverage becomes
          // 0xFF84.
          texel = static_cast<uint16_t>(a << 12 | (color >> 20 & 0xF) << 8 | (color >> 12 & 0xF) << 4 |
                                        (color >> 4 & 0xF));
        } else if (clear) {
          texel = 0;
        }
        std::memcpy(row + x * 2, &texel, 2);
      }
    }
  }
}

// Both are reset together because the entries point into the pool. The count of dropped strings is
// left running.
void empty_queue() {
  g_layer.count = 0;
  g_layer.pool_used = 0;
}

void release_fonts() {
  for (d3dx_font *&f : g_fonts) {
    if (f) d3dx_font_release(f);
    f = nullptr;
  }
}

// Makes the layer's font objects; false leaves the layer absent.
bool create_layer(int cell_width, int cell_height, int face) {
  // The old layer goes first, with its callback, so it is gone even if the new one can't be made.
  text_release_dxfont();
  const int n = screens();
  for (int s = 0; s < n; s++) {
    d3d_device *d = gfx_get_display()->screen[s].device;
    // All screens or none: a failure on one also releases the fonts already made for the others.
    if (!d || d3dx_create_font(d, cell_height, cell_width, text_face_name(face), &g_fonts[s]) != d3d_ok) {
      g_fonts[s] = nullptr;
      release_fonts();
      return false;
    }
  }
  empty_queue();
  g_layer.present = true;
  g_layer.cell_width = cell_width;
  g_layer.cell_height = cell_height;
  g_layer.margin = 0;
  return true;
}

}  // namespace

void text_clip_sjis(char *s) {
  if (!s) return;
  auto *p = reinterpret_cast<unsigned char *>(s);
  while (*p) {
    // Bytes 0xA0..0xDF are single-byte characters and fall through with ASCII. Treating them as
    // lead bytes would swallow the character after them.
    const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
    if (!lead) {
      p++;
      continue;
    }
    // Happens when a print buffer cut a two-byte character in half: "A" followed by a lone 0x83
    // becomes "A".
    if (!p[1]) {
      *p = 0;
      return;
    }
    // Steps over the second byte untested, since it can have a value that would itself look like a
    // lead byte.
    p += 2;
  }
}

void text_release_string_textures(int screen) {
  if (screen < 0 || screen >= gfx_max_screens) return;
  for (auto &slot : g_string_textures)
    if (slot[screen]) {
      slot[screen]->release();
      slot[screen] = nullptr;
    }
  // Losing one screen's device ends the layer on all screens, because its fonts are made and
  // released as a set.
  if (g_fonts[screen]) text_release_dxfont();  // the layer's font objects live on the devices
}

const char *text_face_name(int face) { return k_faces[face >= 0 && face < 5 ? face : 0]; }

int text_string_textures_used() {
  int n = 0;
  for (auto &slot : g_string_textures)
    for (d3d_texture *t : slot) n += t ? 1 : 0;
  return n;
}

int text_render_to_texture(int cell_height, int face, uint32_t flags, uint32_t color, const int *origin, int spacing,
                           d3d_texture **slot, int width, int height, int screen, const char *format, ...) {
  if (screen < 0 || screen >= screens()) return 0;
  d3d_device *dev = gfx_get_display()->screen[screen].device;
  if (!dev) return 0;
  // Zero-filled because text_format leaves the buffer untouched for an empty format.
  char text[text_format_size] = {};
  va_list ap;
  va_start(ap, format);
  text_format(text, format, ap);
  va_end(ap);
  text_clip_sjis(text);

  d3dx_font *font = nullptr;
  // The font gets no device, as it draws into a bitmap in memory rather than onto a screen.
  if (d3dx_create_font(nullptr, cell_height, 0, text_face_name(face), &font) != d3d_ok) return 0;
  // An existing texture in *slot is drawn over; a new one is made only when slot is null or holds
  // null.
  d3d_texture *tex = slot ? *slot : nullptr;
  if (!tex) {
    int free_slot = -1;
    for (int i = 0; i < text_string_texture_slots && free_slot < 0; i++)
      if (!g_string_textures[i][screen]) free_slot = i;
    if (free_slot < 0 || width <= 0 || height <= 0 || width > k_max_texture || height > k_max_texture ||
        dev->create_texture(next_pow2(width), next_pow2(height), 1, d3d_usage_dynamic, d3d_fmt_a4r4g4b4,
                            d3d_pool_default, &tex) != d3d_ok) {
      d3dx_font_release(font);
      return 0;
    }
    // Registered at once, so the texture is released with its screen even when the caller passed
    // no slot.
    g_string_textures[free_slot][screen] = tex;
    if (slot) *slot = tex;
  }
  d3d_surface_desc desc{};
  // The texel writes need an uncompressed format, and a supplied texture may have any size, so the
  // real description is used from here on.
  if (tex->get_level_desc(0, &desc) != d3d_ok || d3d_format_is_dxt(desc.format) || desc.width == 0 ||
      desc.height == 0) {
    d3dx_font_release(font);
    return 0;
  }
  std::vector<uint32_t> bmp(static_cast<size_t>(desc.width) * desc.height, 0);
  int x = (origin ? origin[0] : 0) + gfx_get_display()->screen[screen].x_offset;
  int y = origin ? origin[1] : 0;
  if (flags & (text_align_hcentre | text_align_vcentre)) {
    int mw = 0, mh = 0;
    d3dx_font_measure(font, text, spacing, &mw, &mh);
    // Centres in the actual texture, not in the requested width: a request of 300 makes a 512
    // texture, and a string 100 wide starts at 256 - 50 = 206. The origin is added as a shift from
    // there.
    if (flags & text_align_hcentre) x += static_cast<int>(desc.width) / 2 - mw / 2;
    if (flags & text_align_vcentre) y += static_cast<int>(desc.height) / 2 - mh / 2;
  }
  d3dx_font_render(font, text, x, y, spacing, bmp.data(), static_cast<int>(desc.width), static_cast<int>(desc.height));
  d3dx_font_release(font);
  d3d_locked_rect lr{};
  if (tex->lock_rect(0, &lr, nullptr, 0) != d3d_ok) return 0;
  apply_coverage(desc.format, lr, bmp, desc.width, desc.height, flags, color);
  tex->unlock_rect(0);
  return 1;
}

// With no_callback set, nothing draws the layer by itself; the caller has to run
// text_draw_dxfont_queue or bake it.
void text_create_dxfont(int cell_width, int cell_height, int face, int, int no_callback) {
  if (create_layer(cell_width, cell_height, face) && !no_callback) {
    gfx_add_frame_callback(text_draw_dxfont_queue);
    g_callback = true;
  }
}

void text_create_bake_dxfont(int cell_width, int cell_height, int face, int) {
  post_clear_afterimage();
  // The margin of four cells leaves room in the target for text that starts left of x = 0. It is
  // set after create_layer, which resets it to 0.
  if (create_layer(cell_width, cell_height, face)) g_layer.margin = 4 * cell_width;
}

void text_dxfont_printf(int x, int y, uint32_t color, uint32_t flags, int, const char *format, ...) {
  if (!g_layer.present || !format) return;
  char text[k_dxfont_format];
  va_list ap;
  va_start(ap, format);
  const int r = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (r < 0) return;
  text_clip_sjis(text);
  const int len = static_cast<int>(std::strlen(text));
  // Width is counted in bytes, so a two-byte character takes two cells. With 5 bytes of 12 pixels,
  // right alignment moves x by 60 and centring by 24, as half of 5 rounds down to 2. Right wins if
  // both flags are set.
  if (flags & text_align_right) x -= len * g_layer.cell_width;
  else if (flags & text_align_hcentre) x -= len / 2 * g_layer.cell_width;
  // The two extra bytes are the terminators written below. A string that doesn't fit is dropped
  // whole and counted, never shortened.
  if (g_layer.count >= text_dxfont_entries || g_layer.pool_used + len + 2 > text_dxfont_pool_bytes) {
    g_layer.dropped++;
    return;
  }
  char *dst = g_pool + g_layer.pool_used;
  std::memcpy(dst, text, static_cast<size_t>(len));
  dst[len] = 0;
  dst[len + 1] = 0;
  g_layer.pool_used += len + 2;
  g_layer.entry[g_layer.count++] = {dst, x, y, len * g_layer.cell_width, color};
}

void text_draw_dxfont_queue() {
  const int s = gfx_get_current_screen();
  if (!g_layer.present || s < 0 || s >= gfx_max_screens) {
    empty_queue();
    return;
  }
  // Entries use coordinates across both screens, so screen 1 subtracts 640: x = 700 is drawn at 60
  // there, plus the screen's offset.
  const int shift = gfx_get_display()->screen[s].x_offset - (s == 1 ? 640 : 0);
  for (int i = 0; i < g_layer.count && g_fonts[s]; i++) {
    const text_dxfont_entry &e = g_layer.entry[i];
    // Only the left edge moves with the entry. The right edge stays at the end of the 640-pixel
    // area behind the margin, and the bottom at 480.
    d3d_rect r{e.x + g_layer.margin + shift, e.y, g_layer.margin + 640, 480};
    d3dx_font_draw_text(g_fonts[s], e.text, -1, &r, d3dx_dt_expandtabs, e.color);
  }
  // Each screen draws the same entries, so they are discarded only after the last one. The screens
  // must therefore be drawn in ascending order.
  if (s >= screens() - 1) empty_queue();
}

// Can be called without a layer: the callback is removed only if it was registered, and null fonts
// are skipped.
void text_release_dxfont() {
  if (g_callback) gfx_remove_frame_callback(text_draw_dxfont_queue);
  g_callback = false;
  release_fonts();
  g_layer.present = false;
  empty_queue();
}

void text_bake_dxfont_layer() {
  const int n = screens();
  for (int s = 0; s < n; s++) {
    select_screen(s);
    d3d_device *d = g_gfx_device;
    if (!d) continue;
    d->begin_scene();
    // The target and depth that were current come back afterwards (outside the frame: the back
    // buffer and its own depth surface).
    d3d_surface *kept = nullptr, *kept_color = nullptr;
    // Both getters hand back counted references, which are released below once the surfaces are
    // bound again.
    d->get_render_target(&kept_color);
    d->get_depth_stencil_surface(&kept);
    d->set_render_target(gfx_get_target_surface(2), gfx_get_target_depth());
    // Clears to zero alpha, so only the text itself is visible when the layer is drawn over a
    // picture.
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer | d3d_clear_stencil, 0, 1.0f, 0);
    // Wider than a screen, so the margin plus the 640-pixel area fits.
    gfx_set_viewport_size(1024, 480);
    gfx_push_states();
    d->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_point);
    d->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_point);
    d->set_texture_stage_state(0, d3d_tss_mipfilter, d3d_texf_none);
    text_draw_dxfont_queue();
    gfx_pop_states();
    d->set_render_target(kept_color ? kept_color : gfx_get_back_buffer(), kept);
    if (kept_color) kept_color->release();
    if (kept) kept->release();
    gfx_set_viewport_size(640, 480);
    d->end_scene();
  }
  g_baked_margin = g_layer.margin;
  // The text now lives in the targets, so the fonts and the queue are no longer needed. This must
  // come after the loop, as each screen draws from them.
  text_release_dxfont();
  select_screen(0);
}

void text_draw_baked_layer(uint32_t color, int x, int y) {
  const int keep = gfx_get_current_screen();
  const int n = screens();
  const int offset = gfx_get_display()->screen[keep < 0 ? 0 : keep].x_offset;
  for (int s = 0; s < n; s++) {
    select_screen(s);
    // Target 2 belongs to the selected screen, so each one is selected in turn to collect its
    // texture; the caller's screen is selected again before drawing.
    g_baked[s] = gfx_get_target_texture(2);
  }
  select_screen(keep);
  // Cuts the 640-pixel area behind the margin out of the 1024-wide target: a margin of 64 gives u
  // from 0.0625 to 0.6875. The lower edge, 0.9375, is 480/512.
  const float u1 = static_cast<float>(g_baked_margin) / 1024.0f, u2 = static_cast<float>(g_baked_margin + 640) / 1024.0f;
  for (int s = 0; s < n; s++) {
    const float sx = static_cast<float>(s == 0 ? x - offset : x + 640 + offset), sy = static_cast<float>(y);
    prim2d_draw_sprite(sx, sy, sx + 640, sy + 480, u1, 0, u2, 0.9375f, 0, color, g_baked, 6, n, 1);
  }
  prim2d_use_point_filter();
}

const text_dxfont_layer *text_get_dxfont_layer() { return &g_layer; }
