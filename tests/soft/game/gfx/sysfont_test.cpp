// System-font text on recording devices: strings into textures of the three formats, the slot
// table, and the font-object layer's queue, alignment, release and bake.
#include "text_fixture.h"

#include "gfx/display.h"
#include "gfx/text_sysfont.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives system-font text on two recording devices and judges it by what comes out: the texels of
// rendered strings, the public fields of the font-object layer and sprite queue, and the calls
// logged by each device. The texture tests lock the result and sort or measure its texels. The
// layer tests follow one sequence: create the layer, queue strings with the printf call, then
// draw, bake or release it. Log checks first note the log's size, so that only calls made after
// that point count. The layer and the queues live outside the fixture, which is why teardown
// releases the layer before the base class takes the renderer down.
class sysfont : public text_test {
protected:
  void SetUp() override { ASSERT_TRUE(start_text(true)); }
  void TearDown() override {
    text_release_dxfont();
    text_test::TearDown();
  }
  // Level 0 of a lockable texture as 32-bit words (A4R4G4B4 texels widened as they are).
  static std::vector<uint32_t> texels(d3d_texture *t) {
    // Size and format come from the texture itself, because rendering may have created it with
    // dimensions other than those requested.
    d3d_surface_desc desc{};
    t->get_level_desc(0, &desc);
    d3d_locked_rect lr{};
    std::vector<uint32_t> out;
    if (t->lock_rect(0, &lr, nullptr, 0) != d3d_ok) return out;
    const uint32_t bytes = d3d_format_bytes(desc.format);
    for (uint32_t y = 0; y < desc.height; y++)
      for (uint32_t x = 0; x < desc.width; x++) {
        // Zeroed first, since a 16-bit texel fills only two of the four bytes. Rows are stepped by
        // the pitch, which may exceed width times texel size.
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t *>(lr.bits) + y * static_cast<uint32_t>(lr.pitch) + x * bytes, bytes);
        out.push_back(v);
      }
    t->unlock_rect(0);
    return out;
  }
  // Returns void because ASSERT_EQ needs that; a failed lock leaves this helper but not the
  // calling test. Only the low bytes of the value are stored, so 0xC123 suits a 16-bit format.
  static void fill(d3d_texture *t, uint32_t value) {
    d3d_surface_desc desc{};
    t->get_level_desc(0, &desc);
    d3d_locked_rect lr{};
    ASSERT_EQ(t->lock_rect(0, &lr, nullptr, 0), d3d_ok);
    const uint32_t bytes = d3d_format_bytes(desc.format);
    for (uint32_t y = 0; y < desc.height; y++)
      for (uint32_t x = 0; x < desc.width; x++)
        std::memcpy(static_cast<uint8_t *>(lr.bits) + y * static_cast<uint32_t>(lr.pitch) + x * bytes, &value, bytes);
    t->unlock_rect(0);
  }
};

TEST_F(sysfont, coverage_goes_into_the_three_formats_by_the_flags) {
  struct format_case {
    uint32_t format, prefill, rgb_mask, rgb, alpha_shift, alpha_max;
  } formats[] = {
      {d3d_fmt_a8r8g8b8, 0xC0123456, 0xFFFFFF, 0xFF8040, 24, 255},
      {d3d_fmt_x8r8g8b8, 0xC0123456, 0xFFFFFF, 0xFF8040, 24, 255},
      {d3d_fmt_a4r4g4b4, 0xC123, 0xFFF, 0xF84, 12, 15},
  };
  const int origin[2] = {4, 2};
  for (const auto &f : formats)
    for (uint32_t flags = 0; flags < 4; flags++) {
      d3d_texture *t = nullptr;
      ASSERT_EQ(device(0)->create_texture(64, 32, 1, 0, f.format, d3d_pool_managed, &t), d3d_ok);
      fill(t, f.prefill);
      d3d_texture *slot = t;
      // The text colour's low 24 bits are FF8040. In the 4-bit format each channel keeps its upper
      // half, FF to F, 80 to 8 and 40 to 4, hence the expected F84.
      ASSERT_EQ(text_render_to_texture(24, 3, flags, 0x12FF8040, origin, 0, &slot, 0, 0, 0, "%s", "IH"), 1);
      const std::vector<uint32_t> px = texels(t);
      // The prefill's alpha is 0xC0 in the 32-bit formats and 0xC in the 16-bit one. A covered
      // texel below it can only have had its alpha lowered, which marks the glyphs' soft edges.
      const uint32_t old_alpha = f.prefill >> f.alpha_shift;
      // Every texel falls into one class: still the prefill, zero, or touched by a glyph. With
      // flags 3 the background goes to zero, yet no covered texel may drop below the prefill's
      // alpha.
      int covered = 0, faint = 0, kept = 0, cleared = 0;
      for (uint32_t v : px) {
        if (v == f.prefill) kept++;
        else if (v == 0) cleared++;
        else {
          EXPECT_EQ(v & f.rgb_mask, f.rgb) << std::hex << v << " format " << f.format << " flags " << flags;
          covered++;
          if ((v >> f.alpha_shift) < old_alpha) faint++;
        }
      }
      EXPECT_GT(covered, 20) << f.format << " " << flags;
      EXPECT_EQ(faint > 0, (flags & 1) == 0) << f.format << " flags " << flags;  // bit 0 keeps the larger alpha
      EXPECT_EQ(cleared > 0, (flags & 2) != 0) << f.format << " flags " << flags;
      EXPECT_EQ(kept > 0, (flags & 2) == 0) << f.format << " flags " << flags;
      // The last texel lies far from the short string, so it shows whether clearing reaches the
      // whole texture.
      EXPECT_EQ(px.back(), (flags & 2) ? 0u : f.prefill);
      t->release();
    }
  EXPECT_EQ(text_string_textures_used(), 0);  // the caller's own texture takes no slot
}

TEST_F(sysfont, centring_places_the_string_in_the_middle) {
  d3d_texture *t = nullptr;
  // The slot starts as null, so the call makes the texture and stores it there. The 0x60000 bits
  // centre on both axes.
  ASSERT_EQ(text_render_to_texture(20, 0, 0x60002, 0xFFFFFF, nullptr, 2, &t, 200, 60, 1, "%s", "WWW"), 1);
  ASSERT_NE(t, nullptr);
  d3d_surface_desc desc{};
  t->get_level_desc(0, &desc);
  EXPECT_EQ(desc.width, 256u);  // the next powers of two
  EXPECT_EQ(desc.height, 64u);
  EXPECT_EQ(desc.format, (uint32_t)d3d_fmt_a4r4g4b4);
  const std::vector<uint32_t> px = texels(t);
  // The box starts inside out, so the first texel with alpha sets all four edges. If none has any,
  // x1 stays -1 and the assertion below stops the test.
  int x0 = 256, x1 = -1, y0 = 64, y1 = -1;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 256; x++)
      if (px[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)] >> 12) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  ASSERT_GE(x1, 0);
  // The middle is that of the rounded-up texture, 256 / 2 = 128, not that of the requested 200,
  // which would give 100.
  EXPECT_NEAR((x0 + x1) / 2, 128, 4);
  EXPECT_NEAR((y0 + y1) / 2, 32, 6);
  EXPECT_EQ(text_string_textures_used(), 1);
  // The caller's slot now holds the texture: a second call reuses it.
  ASSERT_EQ(text_render_to_texture(20, 0, 2, 0xFFFFFF, nullptr, 0, &t, 200, 60, 1, "%s", "W"), 1);
  EXPECT_EQ(text_string_textures_used(), 1);
}

TEST_F(sysfont, refusals_give_0) {
  // A block-compressed texture is left unchanged.
  d3d_texture *dxt = nullptr;
  ASSERT_EQ(device(0)->create_texture(64, 64, 1, 0, d3d_fmt_dxt1, d3d_pool_managed, &dxt), d3d_ok);
  d3d_texture *slot = dxt;
  EXPECT_EQ(text_render_to_texture(20, 0, 2, 0xFFFFFF, nullptr, 0, &slot, 0, 0, 0, "A"), 0);
  dxt->release();
  // Screens outside 0..1.
  for (int screen : {-1, 2}) {
    d3d_texture *none = nullptr;
    EXPECT_EQ(text_render_to_texture(20, 0, 0, 0xFFFFFF, nullptr, 0, &none, 16, 16, screen, "A"), 0) << screen;
    EXPECT_EQ(none, nullptr);
  }
  // A full table: 80 textures per screen, then 0; the textures stay.
  for (int i = 0; i < text_string_texture_slots; i++) {
    // A fresh null pointer each time makes every call take a new slot; reusing one pointer would
    // reuse its texture and never fill the table.
    d3d_texture *mine = nullptr;
    ASSERT_EQ(text_render_to_texture(12, 4, 0, 0xFFFFFF, nullptr, 0, &mine, 16, 16, 0, "%d", i), 1) << i;
  }
  d3d_texture *late = nullptr;
  EXPECT_EQ(text_render_to_texture(12, 4, 0, 0xFFFFFF, nullptr, 0, &late, 16, 16, 0, "late"), 0);
  EXPECT_EQ(late, nullptr);
  // Screen 1 still has room when screen 0 is full, and a null slot pointer is accepted.
  EXPECT_EQ(text_render_to_texture(12, 4, 0, 0xFFFFFF, nullptr, 0, nullptr, 16, 16, 1, "other screen"), 1);
  EXPECT_EQ(text_string_textures_used(), text_string_texture_slots + 1);
}

TEST_F(sysfont, layer_alignment_limits_and_release) {
  text_create_dxfont(16, 16, 3, 0, 1);
  // Read again after each release and re-creation below, so the layer has to stay at one address.
  const text_dxfont_layer &l = *text_get_dxfont_layer();
  ASSERT_TRUE(l.present);
  text_dxfont_printf(100, 50, 0xFFFFFFFF, 0x30000, 0, "%s", "ABCDEFG");  // both: right-aligned
  text_dxfont_printf(100, 50, 0xFFFFFFFF, 0x20000, 0, "%s", "ABCDEFG");  // centred: 3 cells left
  text_dxfont_printf(100, 50, 0xFFFFFFFF, 0, 0, "%s", "AB\x83");        // a trailing lead byte is cut
  ASSERT_EQ(l.count, 3);
  // Seven cells of 16 make 112. Centring moves left by whole cells, 7 / 2 = 3, so x is 100 - 48 =
  // 52 and not 44.
  EXPECT_EQ(l.entry[0].x, 100 - 112);
  EXPECT_EQ(l.entry[0].width, 112);
  EXPECT_EQ(l.entry[1].x, 52);
  EXPECT_STREQ(l.entry[2].text, "AB");
  // Each string takes its length plus two bytes: 7 + 2 twice, then 2 + 2 for the text left after
  // the cut.
  EXPECT_EQ(l.pool_used, 9 + 9 + 4);

  // The pool holds 2048 bytes, the queue 128 entries.
  text_release_dxfont();
  text_create_dxfont(16, 16, 3, 0, 1);
  const std::string hundred(100, 'x');
  for (int i = 0; i < 21; i++) text_dxfont_printf(0, 0, 0xFFFFFFFF, 0, 0, "%s", hundred.c_str());
  // Each string takes 102 bytes, so 20 use 2040 and the 21st no longer fits in 2048.
  EXPECT_EQ(l.count, 20);
  EXPECT_EQ(l.pool_used, 2040);
  text_release_dxfont();
  text_create_dxfont(16, 16, 3, 0, 1);
  // Compared as a difference, since the overflow above may already have counted. The one-letter
  // strings need far less than the pool, so here the entry limit is what stops them.
  const int dropped = l.dropped;
  for (int i = 0; i < 130; i++) text_dxfont_printf(0, 0, 0xFFFFFFFF, 0, 0, "a");
  EXPECT_EQ(l.count, text_dxfont_entries);
  EXPECT_EQ(l.dropped, dropped + 2);

  // After the release nothing is queued or drawn.
  text_release_dxfont();
  EXPECT_FALSE(l.present);
  text_dxfont_printf(0, 0, 0xFFFFFFFF, 0, 0, "after");
  EXPECT_EQ(l.count, 0);
  const size_t from = log(0).size();
  text_draw_dxfont_queue();
  EXPECT_EQ(log(0).size(), from);
}

TEST_F(sysfont, the_per_frame_layer_draws_in_the_frame_and_empties_after_the_last_screen) {
  // Draws of each screen in one frame.
  auto frame_draws = [&] {
    const std::vector<size_t> from = {log(0).size(), log(1).size()};
    gfx_render_frame();
    std::vector<int> n(2, 0);
    for (int s = 0; s < 2; s++)
      for (size_t i = from[s]; i < log(s).size(); i++) n[s] += log(s)[i].rfind("draw_primitive_up", 0) == 0;
    return n;
  };
  // A frame may issue such draws without any layer, so this count is the baseline for the
  // comparisons below.
  const std::vector<int> plain = frame_draws();
  text_create_dxfont(16, 16, 3, 0, 0);
  text_dxfont_printf(10, 10, 0xFFFFFFFF, 0, 0, "%s", "HELLO");
  // Positions run across both screens; 700 lies past the seam at 640, on screen 1.
  text_dxfont_printf(700, 10, 0xFFFFFFFF, 0, 0, "%s", "SCREEN 1");
  const std::vector<int> with_layer = frame_draws();
  for (int s = 0; s < 2; s++) EXPECT_GT(with_layer[s], plain[s]) << s;
  EXPECT_EQ(text_get_dxfont_layer()->count, 0);
  text_release_dxfont();
  text_dxfont_printf(10, 10, 0xFFFFFFFF, 0, 0, "%s", "GONE");
  EXPECT_EQ(frame_draws(), plain);
}

TEST_F(sysfont, the_bake_fills_target_2_and_shows_as_layer_1_sprites) {
  text_create_bake_dxfont(16, 16, 3, 0);
  ASSERT_EQ(text_get_dxfont_layer()->margin, 64);
  // Starts left of the screen but within the 64-pixel margin, so the bake has room for it.
  text_dxfont_printf(-40, 100, 0xFFFFFFFF, 0, 0, "%s", "BAKED");
  const std::vector<size_t> from = {log(0).size(), log(1).size()};
  text_bake_dxfont_layer();
  for (int s = 0; s < 2; s++) {
    std::vector<std::string> got;
    for (size_t i = from[s]; i < log(s).size(); i++)
      for (const char *p : {"begin_scene", "set_render_target", "clear", "set_viewport", "end_scene"})
        if (log(s)[i].rfind(p, 0) == 0) got.push_back(log(s)[i]);
    ASSERT_GE(got.size(), 6u) << s;
    EXPECT_EQ(got[0].rfind("begin_scene", 0), 0u);
    EXPECT_EQ(got[1].rfind("set_render_target 1024x512", 0), 0u) << got[1];
    // Clearing to colour zero leaves the texels around the text transparent.
    EXPECT_EQ(got[2], "clear 0 7 0x00000000 1 0");
    EXPECT_EQ(got[3], "set_viewport 0 0 1024 480 0 1");
    EXPECT_EQ(got.back().rfind("end_scene", 0), 0u);
    int draws = 0;
    for (size_t i = from[s]; i < log(s).size(); i++) draws += log(s)[i].rfind("draw_primitive_up", 0) == 0;
    EXPECT_GT(draws, 0) << s;
  }
  // Baking ends the layer and leaves screen 0 selected.
  EXPECT_FALSE(text_get_dxfont_layer()->present);
  EXPECT_EQ(gfx_get_current_screen(), 0);

  text_draw_baked_layer(0xFFFFFFFF, 0, 0);
  const prim2d_queue &q = *prim2d_get_queue();
  ASSERT_EQ(q.batch_count, 1);  // both screens' sprites share one batch
  EXPECT_EQ(q.batch[0].layer, 1);
  EXPECT_EQ(q.batch[0].dest_blend, 6);
  EXPECT_EQ(q.batch[0].prim_count, 4);
  // The batch keeps one texture per screen, while the target lookup answers for the selected
  // screen, so each is selected in turn.
  for (int s = 0; s < 2; s++) {
    gfx_select_screen(&g_gfx_device, s);
    EXPECT_EQ(q.batch[0].texture[s], gfx_get_target_texture(2)) << s;
  }
  gfx_select_screen(&g_gfx_device, 0);
  // The margin shifts the sampled part: screen x 0 to 640 reads texels 64 to 704 of 1024.
  // Vertically there is no shift, and 480 / 512 gives 0.9375.
  EXPECT_FLOAT_EQ(q.vertex[0].u, 64.0f / 1024);
  EXPECT_FLOAT_EQ(q.vertex[2].u, 704.0f / 1024);
  EXPECT_FLOAT_EQ(q.vertex[0].v, 0);
  EXPECT_FLOAT_EQ(q.vertex[1].v, 0.9375f);
  EXPECT_EQ(q.vertex[2].x, 640.0f);
  EXPECT_EQ(q.vertex[2].y, 480.0f);
  EXPECT_EQ(q.vertex[6].x, 640.0f);  // screen 1's sprite
  EXPECT_EQ(q.point_filter, 0);
}

TEST_F(sysfont, face_names) {
  EXPECT_STREQ(text_face_name(0), "DFPOPMix-W5");
  EXPECT_STREQ(text_face_name(2), "DFHSGothic-W9");
  EXPECT_STREQ(text_face_name(4), "ＭＳ ゴシック");
  // An index without a face of its own falls back to the name of face 0.
  EXPECT_STREQ(text_face_name(9), "DFPOPMix-W5");
}

}  // namespace
