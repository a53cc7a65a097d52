// Bitmap text: glyph tables, the text state, per-screen font resources and glyph queues, cursor
// and positioned text, the Shift-JIS map of glyph set 6 and the name hash.
#include "gfx/text.h"

#include "core/ini.h"
#include "core/log.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/text_local.h"
#include "platform/d3dx/texture.h"
#include "platform/os/drives.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns strings into textured quads and draws them per screen. Initialising screen 0 fills the
// glyph rectangle tables and resets the shared text state, so it has to come before text is
// queued; each screen then gets its own font texture, vertex buffer and state block. Cursor text
// goes through text_layout and positioned text through text_build_glyphs, and both end in
// queue_glyph, which appends six vertices to a screen's queue in memory. text_flush copies the
// current screen's queue into its vertex buffer and draws it. The queues stay filled until
// text_clear or a new initialisation of screen 0.
constexpr float k_inset = 1.0f / 2048.0f;
constexpr int k_vertices = text_max_glyphs * 6;

// Each row describes one block of 128 cells in the font texture: origin, cell size, and the mask
// and shift that split a cell number into column and line. The mask is cells per line minus one
// and must match the shift (31 with 5, 63 with 6). The blocks lie directly below each other: row 0
// has 4 lines of 1/16, so row 1 starts at v = 0.25.
const text_cell_row k_rows[7] = {
    /*0*/ {0, 0, 1.0f / 32, 1.0f / 16, 31, 5},
    /*1*/ {0, 0.25f, 1.0f / 32, 3.0f / 64, 31, 5},
    /*2*/ {0, 0.4375f, 1.0f / 32, 3.0f / 64, 31, 5},
    /*3*/ {0, 0.625f, 1.0f / 64, 1.0f / 32, 63, 6},
    /*4*/ {0, 0.6875f, 1.0f / 64, 1.0f / 64, 63, 6},
    /*5*/ {0, 0.71875f, 1.0f / 64, 1.0f / 64, 63, 6},
    /*6*/ {0, 0.75f, 1.0f / 32, 1.0f / 32, 31, 5},
};

// Cell row of each glyph set's large and small half.
const int k_set_rows[text_glyph_sets][2] = {
    /*0 ASCII*/ {0, 3},     /*1 ASCII*/ {1, 1},     /*2 ASCII*/ {2, 2},       /*3 katakana*/ {4, 4},
    /*4 katakana*/ {5, 5},  /*5 ASCII*/ {6, 6},     /*6 Shift-JIS*/ {5, 5},
};

// The steps are the pixel size divided by 8, so mode 3 (16 x 24) steps 2 columns and 3 rows. Keep
// both in agreement, as cursor text takes its advance from the steps and its quad size from the
// pixels.
const text_size_mode k_modes[text_size_modes] = {
    /*0*/ {8, 8, 1, 1},     /*1*/ {8, 16, 1, 2},    /*2*/ {16, 16, 2, 2},   /*3*/ {16, 24, 2, 3},
    /*4*/ {24, 24, 3, 3},   /*5*/ {24, 32, 3, 4},   /*6*/ {16, 32, 2, 4},   /*7*/ {32, 32, 4, 4},
    /*8*/ {32, 48, 4, 6},   /*9*/ {48, 48, 6, 6},   /*10*/ {48, 64, 6, 8},  /*11*/ {32, 64, 4, 8},
    /*12*/ {64, 64, 8, 8},  /*13*/ {64, 96, 8, 12}, /*14*/ {96, 96, 12, 12},
};

// Shift-JIS codes of cells 0..80 (full-width katakana in the katakana sets' order); 120 is the
// full-width space.
const uint16_t k_sjis_cells[81] = {
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A,
    0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C,
    0x838D, 0x838F, 0x8392, 0x8393, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x815B,
    0x834B, 0x834D, 0x834F, 0x8351, 0x8353, 0x8355, 0x8357, 0x8359, 0x835B, 0x835D, 0x835F, 0x8361, 0x8364, 0x8366,
    0x8368, 0x836F, 0x8372, 0x8375, 0x8378, 0x837B, 0x8370, 0x8373, 0x8376, 0x8379, 0x837C,
};
// The space has no entry in k_sjis_cells; text_sjis_glyph tests for it first and gives it cell
// 120.
constexpr uint16_t k_sjis_space = 0x8140;
constexpr int k_space_cell = 120;
// Four two-byte characters, 8 bytes without the terminator; text_build_glyphs relies on that count
// when it sets n to 4.
const char k_assert_text[] = "\x83\x41\x83\x54\x81\x5B\x83\x67";  // the fallback caption

// Indexed by glyph set, half (0 large, 1 small) and cell; shared by both screens, since the
// rectangles don't depend on the device.
float g_glyphs[text_glyph_sets][2][128][4];
text_state g_state;

// One screen's resources and its queue. The font and vertex buffer are released by release_screen,
// and a block of 0 means there is no state block. The count is in glyphs, not vertices: glyph i
// occupies vertex[i * 6] to vertex[i * 6 + 5].
struct screen_text {
  d3d_texture *font;
  d3d_vertex_buffer *vb;
  uint32_t block;
  int count;
  text_vertex vertex[k_vertices];
};
screen_text g_screens[gfx_max_screens];

int cur() { return gfx_get_current_screen(); }
int screen_count() { return gfx_get_display()->screens; }

// Queues one glyph; false when that screen's queue is full.
bool queue_glyph(int screen, float x, float y, float w, float h, const float *rect, uint32_t color) {
  screen_text &st = g_screens[screen];
  // The bound is tested before count moves, so count never passes text_max_glyphs and the six
  // writes below stay inside the vertex array.
  if (st.count >= text_max_glyphs) return false;
  const float vt = rect[0], vb = rect[1], ul = rect[2], ur = rect[3];
  text_vertex *v = &st.vertex[st.count++ * 6];
  // Two triangles sharing the diagonal from top left to bottom right. The vertices are already in
  // screen space (rhw 1), so no transform applies. A negative w puts the right edge left of x and
  // so mirrors the glyph; text_record_state_block turns culling off, so the reversed winding still
  // draws.
  v[0] = {x, y, 0.5f, 1.0f, color, ul, vt};
  v[1] = {x, y + h, 0.5f, 1.0f, color, ul, vb};
  v[2] = {x + w, y + h, 0.5f, 1.0f, color, ur, vb};
  v[3] = v[2];
  v[4] = {x + w, y, 0.5f, 1.0f, color, ur, vt};
  v[5] = v[0];
  return true;
}

bool in_range(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// Cell of a half-width katakana character at s (glyph sets 3 and 4); *used gets the bytes taken.
int katakana_cell(const unsigned char *s, int *used) {
  // Reading one byte ahead is fine as long as s is not at the terminator: at worst next is the
  // terminator itself.
  const unsigned b = s[0], next = s[1];
  // The signed value makes the plain characters a simple offset: 0xB1 is -79 and gives cell 0,
  // 0xDC is -36 and gives cell 43.
  const int sb = static_cast<int8_t>(s[0]);
  *used = 1;
  if (next == 0xDE) {
    // A character that can carry the voiced mark merges with it into one cell and takes two bytes.
    // 0xB6 gives 5 + 51 = 56, and 0xCA gives 25 + 46 = 71, which follows on from the first range.
    if (in_range(b, 0xB6, 0xC4) || in_range(b, 0xCA, 0xCE)) {
      *used = 2;
      return static_cast<int>(b) - 0xB1 + (b >= 0xCA ? 46 : 51);
    }
    return sb + 79;
  }
  if (next == 0xDF) {
    // Only this range combines with the semi-voiced mark; its cells follow the voiced ones, so
    // 0xCA gives 25 + 51 = 76.
    if (in_range(b, 0xCA, 0xCE)) {
      *used = 2;
      return static_cast<int>(b) - 0xB1 + 51;
    }
    return sb + 79;
  }
  // The small characters come before 0xB1 in the code table but sit after the full-size ones in
  // the font: 0xA7..0xAB map to cells 46..50 and 0xAC..0xAE to 51..53.
  if (in_range(b, 0xA7, 0xAB)) return static_cast<int>(b) - 0xA7 + 46;
  if (in_range(b, 0xAC, 0xAE)) return static_cast<int>(b) - 0xAC + 51;
  if (b == 0xAF) return 54;
  if (b == 0xB0 || b == 0x2D) return 55;
  // These two break the plain offset: 0xDD would land on 44, but that cell belongs to 0xA6, so it
  // goes to 45.
  if (b == 0xA6) return 44;
  if (b == 0xDD) return 45;
  // Codes from 0x61 use the cells behind the 81 katakana, starting with 0x61 at cell 81.
  if (in_range(b, 0x61, 0x7F)) return static_cast<int>(b) - 16;
  return sb + 79;
}

// Works on a partly built or already released screen, because each handle is tested and then
// cleared. Deleting the block needs the device; without one the handle is just forgotten. The
// glyph queue is left alone.
void release_screen(screen_text &st, d3d_device *d) {
  if (st.block && d) d->delete_state_block(st.block);
  st.block = 0;
  if (st.vb) st.vb->release();
  st.vb = nullptr;
  if (st.font) st.font->release();
  st.font = nullptr;
}

}  // namespace

// A result of 0 also covers a formatting error, and with a null or empty format buf is not written
// at all, so callers must check the length before they read buf.
int text_format(char (&buf)[text_format_size], const char *format, va_list ap) {
  if (!format || !*format) return 0;
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had; a 300-character result is cut in
  // buf and reported as 255.
  return n < text_format_size ? n : text_format_size - 1;
}

const text_size_mode &text_get_size_mode(int mode) { return k_modes[mode < 0 ? 0 : mode > 14 ? 14 : mode]; }
const text_cell_row &text_get_font_cell(int row) { return k_rows[row < 0 ? 0 : row > 6 ? 6 : row]; }

// An unknown glyph set falls back to set 0 instead of failing, unlike text_get_glyph_rect, which
// returns null for one.
int text_get_font_params(int glyph_set, int small) {
  if (glyph_set < 0 || glyph_set >= text_glyph_sets) glyph_set = 0;
  return k_set_rows[glyph_set][small ? 1 : 0];
}

const float *text_get_glyph_rect(int glyph_set, int small, int cell) {
  if (glyph_set < 0 || glyph_set >= text_glyph_sets || cell < 0 || cell >= 128) return nullptr;
  return g_glyphs[glyph_set][small ? 1 : 0][cell];
}

void text_build_glyph_tables() {
  for (int set = 0; set < text_glyph_sets; set++)
    for (int half = 0; half < 2; half++) {
      const text_cell_row &r = text_get_font_cell(text_get_font_params(set, half));
      for (int k = 0; k < 128; k++) {
        const float u = r.u + static_cast<float>(k & r.mask) * r.du;
        const float v = r.v + static_cast<float>(k >> r.shift) * r.dv;
        float *g = g_glyphs[set][half][k];
        // The rectangle is pulled in on each side so that filtering at a glyph's edge doesn't pick
        // up the neighbouring cell.
        g[0] = v + k_inset;
        g[1] = v + r.dv - k_inset;
        g[2] = u + k_inset;
        g[3] = u + r.du - k_inset;
      }
    }
}

text_state *text_get_state() { return &g_state; }

void text_reset_state() {
  // Counts at least one screen, so the limits are never zero even before the display reports any.
  const int n = screen_count() > 0 ? screen_count() : 1;
  // The pen offset belongs to the screen setup rather than to the text settings, so it survives
  // the reset.
  const float pen = g_state.pen_offset;
  g_state = {};
  g_state.color = 0xFFFFFFFF;
  g_state.scale = 1.0f;
  g_state.size_mode = 1;
  g_state.width_limit = n * 80;
  g_state.total_width = static_cast<float>(n * 640);
  g_state.pen_offset = pen;
}

int text_init_screen() {
  const int s = cur();
  d3d_device *d = g_gfx_device;
  if (s < 0 || s >= gfx_max_screens || !d) return 0;
  screen_text &st = g_screens[s];
  // Screen 0 prepares what the screens share, so it has to be initialised first. Doing it again
  // later also empties the other screen's queue.
  if (s == 0) {
    // Another screen's live resources stay: only the tables, queues and state start afresh.
    std::memset(g_glyphs, 0, sizeof g_glyphs);
    for (screen_text &q : g_screens) q.count = 0;
    text_build_glyph_tables();
    text_reset_state();
  }
  // Lets the function run again on a live screen without leaking its earlier texture, buffer and
  // block.
  release_screen(st, d);
  g_state.pen_offset = static_cast<float>(gfx_get_display()->screen[s].x_offset);
  const std::string path = os_host_path((std::string(sys_get_data_dir()) + "\\shader\\" + text_font_file).c_str());
  int32_t r = d3dx_create_texture_from_file(d, path.c_str(), d3dx_default, d3dx_default, 1, 0, d3d_fmt_unknown,
                                            d3d_pool_default, d3dx_filter_point, d3dx_filter_linear, 0, nullptr,
                                            &st.font);
  if (r != d3d_ok) {
    st.font = nullptr;
    sys_log("text: screen %d: font texture %s: %s\n", s, path.c_str(), d3d_result_name(r));
    return 0;
  }
  r = d->create_vertex_buffer(k_vertices * sizeof(text_vertex), d3d_usage_dynamic | d3d_usage_writeonly,
                              gfx_fvf_tl, d3d_pool_default, &st.vb);
  if (r != d3d_ok) {
    st.vb = nullptr;
    sys_log("text: screen %d: vertex buffer: %s\n", s, d3d_result_name(r));
    // Also drops the font texture loaded above, so a failed screen holds nothing and text_flush
    // draws nothing on it.
    release_screen(st, d);
    return 0;
  }
  // Has to follow the font load, because the block records the texture pointer. A failed recording
  // doesn't fail the initialisation; text_flush then draws without the block.
  text_record_state_block();
  return 1;
}

void text_release_screen() {
  const int s = cur();
  if (s < 0 || s >= gfx_max_screens) return;
  text_release_string_textures(s);
  release_screen(g_screens[s], g_gfx_device);
  g_screens[s].count = 0;
}

void text_record_state_block() {
  const int s = cur();
  d3d_device *d = g_gfx_device;
  if (s < 0 || s >= gfx_max_screens || !d) return;
  screen_text &st = g_screens[s];
  // The old block goes first, so the function can be called again to record afresh.
  if (st.block) d->delete_state_block(st.block);
  st.block = 0;
  // From here to end_state_block the device records the calls instead of applying them, so current
  // rendering state is unaffected.
  d->begin_state_block();
  d->set_texture(0, st.font);
  d->set_texture(1, nullptr);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
  d->set_render_state(d3d_rs_zenable, 0);
  d->set_render_state(d3d_rs_zwriteenable, 0);
  // Texels whose final alpha is below 8 are rejected outright; the rest are blended.
  d->set_render_state(d3d_rs_alphatestenable, 1);
  d->set_render_state(d3d_rs_alpharef, 8);
  d->set_render_state(d3d_rs_alphafunc, d3d_cmp_greaterequal);
  d->set_render_state(d3d_rs_fillmode, d3d_fill_solid);
  d->set_render_state(d3d_rs_stencilenable, 0);
  d->set_render_state(d3d_rs_clipping, 1);
  d->set_render_state(d3d_rs_clipplaneenable, 0);
  d->set_render_state(d3d_rs_vertexblend, 0);
  d->set_render_state(d3d_rs_indexedvertexblendenable, 0);
  d->set_render_state(d3d_rs_fogenable, 0);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  d->set_render_state(d3d_rs_colorwriteenable, 0xF);
  // Texture times vertex colour, for colour and alpha alike, so the queued ARGB value tints the
  // glyph and fades it.
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  d->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_modulate);
  d->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_texture);
  d->set_texture_stage_state(0, d3d_tss_alphaarg2, d3d_ta_diffuse);
  d->set_texture_stage_state(0, d3d_tss_texcoordindex, 0);
  d->set_texture_stage_state(0, d3d_tss_texturetransformflags, d3d_ttff_disable);
  d->set_texture_stage_state(0, d3d_tss_addressu, d3d_taddress_clamp);
  d->set_texture_stage_state(0, d3d_tss_addressv, d3d_taddress_clamp);
  d->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_point);
  d->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_linear);
  d->set_texture_stage_state(0, d3d_tss_mipfilter, d3d_texf_none);
  d->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_disable);
  d->set_texture_stage_state(1, d3d_tss_alphaop, d3d_top_disable);
  if (d->end_state_block(&st.block) != d3d_ok) st.block = 0;
}

d3d_texture *text_get_font_texture(int screen) {
  return screen >= 0 && screen < gfx_max_screens ? g_screens[screen].font : nullptr;
}

// The pointer leads into the live queue, so its contents change with the next print or clear. Only
// the first glyphs * 6 vertices are meaningful.
const text_vertex *text_get_queue(int screen, int *glyphs) {
  if (screen < 0 || screen >= gfx_max_screens) {
    if (glyphs) *glyphs = 0;
    return nullptr;
  }
  if (glyphs) *glyphs = g_screens[screen].count;
  return g_screens[screen].vertex;
}

void text_flush() {
  const int s = cur();
  d3d_device *d = g_gfx_device;
  if (s < 0 || s >= gfx_max_screens || !d) return;
  screen_text &st = g_screens[s];
  const float offset = static_cast<float>(gfx_get_display()->screen[s].x_offset);
  const int glyphs = st.count < text_max_glyphs ? st.count : text_max_glyphs;
  bool ready = false;
  if (glyphs > 0 && st.vb && st.font) {
    void *p = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(glyphs) * 6 * sizeof(text_vertex);
    // Discard hands out fresh memory, so the driver needn't wait for an earlier draw that still
    // reads the buffer. The old contents are lost, which is fine because the whole queue is copied
    // again.
    if (st.vb->lock(0, bytes, &p, d3d_lock_discard) == d3d_ok) {
      auto *out = static_cast<text_vertex *>(p);
      for (int i = 0; i < glyphs * 6; i++) {
        out[i] = st.vertex[i];
        // The offset is added to the copy only. The queue keeps plain screen pixels, so flushing
        // it again doesn't shift the text twice.
        out[i].x += offset;
      }
      st.vb->unlock();
      ready = true;
    }
  }
  // The states are pushed before the block is applied and popped after the draw, so text settings
  // don't leak into later rendering.
  gfx_push_states();
  if (ready) {
    if (st.block) d->apply_state_block(st.block);
    d->set_vertex_shader(gfx_fvf_tl);
    d->set_pixel_shader(0);
    d->set_stream_source(0, st.vb, sizeof(text_vertex));
    d->draw_primitive(d3d_pt_trianglelist, 0, static_cast<uint32_t>(glyphs) * 2);
  }
  gfx_pop_states();
  // Updated even when nothing was drawn, because text_build_glyphs uses it for its visibility
  // tests.
  g_state.pen_offset = offset;
}

// Empties the queues of all screens, so call it only after each of them has been flushed.
void text_clear() {
  for (screen_text &st : g_screens) st.count = 0;
}

// Converts character positions into 8-pixel units using the current size mode: in mode 1, row 3
// becomes unit 6, which is y = 48. The column is also remembered as the place where a newline
// returns to.
void text_locate(int column, int row) {
  const text_size_mode &m = text_get_size_mode(g_state.size_mode);
  g_state.column = column * m.column_step;
  g_state.row = row * m.row_step;
  g_state.margin_column = g_state.column;
}

void text_set_scale(float scale) { g_state.scale = scale; }
void text_set_font(int glyph_set) { g_state.glyph_set = glyph_set; }
void text_set_color(uint32_t argb) { g_state.color = argb; }

void text_printf(const char *format, ...) {
  char buf[text_format_size];
  va_list ap;
  va_start(ap, format);
  const int n = text_format(buf, format, ap);
  va_end(ap);
  if (n > 0) text_layout(buf);
}

void text_layout(const char *text) {
  if (!text) return;
  text_state &t = g_state;
  const text_size_mode &m = text_get_size_mode(t.size_mode);
  const float w = m.width * t.scale, h = m.height * t.scale;
  // Quads up to 16 pixels wide use the small half of the glyph set. The scale changes this choice
  // and the quad size but not the cursor step.
  const int small = w <= 16.0f ? 1 : 0;
  // The katakana sets need katakana_cell to find their cells, so cursor text refuses them. The
  // check also protects the table index below.
  if (t.glyph_set == 3 || t.glyph_set == 4 || t.glyph_set < 0 || t.glyph_set >= text_glyph_sets) return;
  const int screens = screen_count() < gfx_max_screens ? screen_count() : gfx_max_screens;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    const unsigned b = *p;
    if (b == '\n') {
      t.column = t.margin_column;
      t.row += m.row_step;
      continue;
    }
    // A byte without a glyph here leaves a blank cell, so the text after it keeps its column.
    if (b < 0x20 || b >= 0x80) {
      t.column += m.column_step;
      continue;
    }
    // Past the right or bottom limit characters are dropped without moving the cursor. The loop
    // goes on, since a later newline can bring the column back into range.
    if (t.row > 60 || t.column >= t.width_limit) continue;
    if (b == ' ') {
      t.column += m.column_step;
      continue;
    }
    const int screen = t.column < 80 ? 0 : 1;
    if (screen >= screens) continue;
    // Columns run across both screens: column 85 belongs to screen 1, at x = 85 * 8 - 640 = 40.
    const float x = static_cast<float>(t.column * 8 - 640 * screen), y = static_cast<float>(t.row * 8);
    if (!queue_glyph(screen, x, y, w, h, g_glyphs[t.glyph_set][small][b - 0x20], t.color)) return;
    t.column += m.column_step;
  }
}

void text_print_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *format, ...) {
  char buf[text_format_size];
  va_list ap;
  va_start(ap, format);
  const int n = text_format(buf, format, ap);
  va_end(ap);
  if (n > 0) text_build_glyphs(mode, flags, color, static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f, buf);
}

void text_print_scaled(int mode, uint32_t flags, uint32_t color, int x, int y, float scale_x, float scale_y,
                       const char *format, ...) {
  char buf[text_format_size];
  va_list ap;
  va_start(ap, format);
  const int n = text_format(buf, format, ap);
  va_end(ap);
  if (n > 0) text_build_glyphs(mode, flags, color, static_cast<float>(x), static_cast<float>(y), scale_x, scale_y, buf);
}

void text_build_glyphs(int mode, uint32_t flags, uint32_t color, float x, float y, float scale_x, float scale_y,
                       const char *text) {
  if (!text || mode < 0 || mode >= text_size_modes) return;
  const int set = static_cast<int>(flags & 0xFFFF);
  if (set >= text_glyph_sets) return;
  const text_size_mode &m = k_modes[mode];
  const float w = m.width * scale_x, h = m.height * scale_y;
  // The absolute width counts, as a negative scale mirrors the text. Mode 2 at scale 1 is 16 wide
  // and takes the small half, at scale 2 the large one.
  const int small = std::fabs(w) <= 16.0f ? 1 : 0;
  const auto *s = reinterpret_cast<const unsigned char *>(text);
  size_t len = std::strlen(text);
  size_t n = len;
  // n is the number of cells used for alignment. A mark byte merges with the character before it,
  // so it isn't counted.
  if (set == 3 || set == 4) {
    for (size_t i = 0; i < len; i++)
      if (s[i] == 0xDE || s[i] == 0xDF) n--;
  } else if (set == 6) {
    n = len / 2;
    // Only the first character decides: if set 6 lacks it, the whole text is replaced by the
    // fallback caption. An unknown character further on is merely skipped by the loop.
    if (len >= 2 && s[0] != '\n' && text_sjis_glyph(text) < 0) {
      s = reinterpret_cast<const unsigned char *>(k_assert_text);
      len = sizeof k_assert_text - 1;
      n = 4;
    }
  }
  const float fn = static_cast<float>(n);
  // Alignment moves the start by the total width: five 16-pixel characters right-aligned at 640
  // start at 560. The flags are tested separately, so several of them add up.
  if (flags & text_align_right) x -= w * fn;
  if (flags & text_align_vcentre) y -= h / 2;
  if (flags & text_align_hcentre) x -= w * fn / 2;
  if (flags & text_align_bottom) y -= h;

  const text_state &t = g_state;
  const int screens = screen_count() < gfx_max_screens ? screen_count() : gfx_max_screens;
  size_t i = 0;
  while (i < len) {
    int k = -1, used = 1;
    if (s[i] == '\n') {
      i++;
      continue;
    }
    if (set == 6) {
      if (s[i + 1] == 0) break;  // a lead byte before the terminator ends the string
      used = 2;
      k = text_sjis_glyph(reinterpret_cast<const char *>(s + i));
      if (k < 0) {
        // An unknown pair is passed over without advancing x, so it leaves no gap.
        i += 2;
        continue;
      }
    } else if (set == 3 || set == 4) {
      k = katakana_cell(s + i, &used);
    } else {
      // The signed cast turns bytes from 0x80 up into negative cells, which are not drawn but
      // still advance x.
      k = static_cast<int8_t>(s[i]) - 0x20;
    }
    i += static_cast<size_t>(used);
    if (k >= 0 && k < 128) {
      // Tests with one glyph of slack on each side, which also covers a negative w, where the quad
      // extends leftwards from x.
      const bool outside = x - w - t.pen_offset > t.total_width || x + w + t.pen_offset < 0 || y - h > 480.0f ||
                           y + h < 0;
      if (!outside) {
        const float *rect = g_glyphs[set][small][k];
        // A glyph near the seam goes into both queues, and each screen shows its part. With no pen
        // offset, a 16-pixel glyph at x = 632 is queued at 632 on screen 0 and at -8 on screen 1.
        // A full queue on either screen ends the whole text.
        if (!(x - w - t.pen_offset > 640.0f) && !queue_glyph(0, x, y, w, h, rect, color)) return;
        if (screens > 1 && !(x + w + t.pen_offset < 640.0f) && !queue_glyph(1, x - 640.0f, y, w, h, rect, color))
          return;
      }
    }
    x += w;
  }
}

int text_sjis_glyph(const char *sjis) {
  if (!sjis || !sjis[0]) return -1;
  const auto *p = reinterpret_cast<const unsigned char *>(sjis);
  // The second byte may be the terminator; that forms a code absent from the table and gives -1.
  const unsigned code = static_cast<unsigned>(p[0]) << 8 | p[1];
  if (code == k_sjis_space) return k_space_cell;
  // The index in the table is the cell number, so the order of the entries must match the font:
  // 0x834B is entry 56, the same cell katakana_cell gives for 0xB6 with its voiced mark.
  for (int i = 0; i < 81; i++)
    if (k_sjis_cells[i] == code) return i;
  return -1;
}

uint32_t text_name_crc32(const char *name) {
  uint32_t reg = 0;
  if (!name) return 0;
  // Bits enter lowest first, while the register shifts left; the start value is 0 and there is no
  // final inversion. "A" (0x41) feeds 1 and then five zeros, giving 0x20. Changing the bit order
  // or count would change the stored meaning of hashes, and characters that differ only in the top
  // two bits hash alike.
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; c++)
    for (int k = 0; k < 6; k++) {
      // The outgoing bit has to be saved before the shift, because it decides whether the
      // polynomial is applied.
      uint32_t top = reg >> 31;
      reg = reg << 1 | (*c >> k & 1u);
      if (top) reg ^= 0x04C11DB7u;
    }
  return reg;
}
