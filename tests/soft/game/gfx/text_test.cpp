// Bitmap text on recording devices: cursor and positioned text, katakana folding, the Shift-JIS
// map, the queue limit, the flush, the name hash and the screens that print through the links.
#include "text_fixture.h"

#include "core/machine.h"
#include "core/sound.h"
#include "gfx/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class text : public text_test {
protected:
  void SetUp() override { ASSERT_TRUE(start_text(true)); }
  // The cell of glyph i of screen 0, found from its texture rectangle in a glyph set's half.
  static int cell_of(int i, int set, int small) {
    const text_vertex &tl = text_get_queue(0, nullptr)[i * 6];
    for (int k = 0; k < 128; k++) {
      const float *r = text_get_glyph_rect(set, small, k);
      if (r[0] == tl.v && r[2] == tl.u) return k;
    }
    return -1;
  }
};

TEST_F(text, cursor_text_follows_the_grid_the_margin_and_the_screens) {
  text_locate(2, 3);
  text_printf("AB\nC");
  ASSERT_EQ(glyphs(0), 3);
  const float want[3][2] = {{16, 48}, {24, 48}, {16, 64}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(glyph(0, i).x, want[i][0]) << i;
    EXPECT_EQ(glyph(0, i).y, want[i][1]) << i;
  }
  const text_vertex *v = text_get_queue(0, nullptr);
  EXPECT_EQ(v[2].x - v[0].x, 8.0f);  // 8 x 16, cell 'A' of set 0's small half
  EXPECT_EQ(v[2].y - v[0].y, 16.0f);
  EXPECT_EQ(cell_of(0, 0, 1), 'A' - 0x20);

  // Column 80 and beyond land on screen 1.
  text_clear();
  text_locate(82, 0);
  text_printf("Z");
  ASSERT_EQ(glyphs(1), 1);
  EXPECT_EQ(glyph(1, 0).x, 16.0f);
  EXPECT_EQ(glyphs(0), 0);

  // Control bytes and bytes from 0x80 advance one column; rows past 60 are skipped.
  text_clear();
  text_locate(0, 0);
  text_printf("\t\x90X");
  ASSERT_EQ(glyphs(0), 1);
  EXPECT_EQ(glyph(0, 0).x, 16.0f);
  text_locate(0, 31);
  text_printf("Y");
  EXPECT_EQ(glyphs(0), 1);

  // The katakana sets print nothing at the cursor.
  for (int set : {3, 4}) {
    text_clear();
    text_set_font(set);
    text_printf("ABC");
    EXPECT_EQ(glyphs(0) + glyphs(1), 0) << set;
  }
  text_reset_state();
  EXPECT_EQ(text_get_state()->glyph_set, 0);
  EXPECT_EQ(text_get_state()->width_limit, 160);
}

TEST_F(text, with_one_screen_cursor_text_stops_at_column_80) {
  gfx_shutdown();
  ASSERT_TRUE(start_text(true, 1));
  text_locate(79, 0);
  text_printf("AB");
  EXPECT_EQ(glyphs(0), 1);
  EXPECT_EQ(glyphs(1), 0);
  EXPECT_EQ(text_get_state()->width_limit, 80);
}

TEST_F(text, a_screen_queue_holds_exactly_1200_glyphs) {
  for (int i = 0; i < 120; i++) text_build_glyphs(0, 0, 0xFFFFFFFF, 8, 8, 1, 1, "0123456789");
  EXPECT_EQ(glyphs(0), text_max_glyphs);
  text_build_glyphs(0, 0, 0xFFFFFFFF, 8, 8, 1, 1, "X");
  text_locate(0, 0);
  text_printf("X");
  EXPECT_EQ(glyphs(0), text_max_glyphs);
  EXPECT_EQ(glyphs(1), 0);
}

TEST_F(text, positioned_text_alignment_scale_and_seam) {
  struct align_case {
    const char *name;
    int mode;
    uint32_t flags;
    int chars;
    float x, y;  // where the first glyph starts for a print at (400, 200)
  } cases[] = {
      {.name = "none", .mode = 2, .flags = 0, .chars = 10, .x = 400, .y = 200},
      {.name = "centred", .mode = 2, .flags = text_align_hcentre, .chars = 10, .x = 320, .y = 200},
      {.name = "right", .mode = 2, .flags = text_align_right, .chars = 10, .x = 240, .y = 200},
      {.name = "right and centred", .mode = 2, .flags = 0x30000, .chars = 4, .x = 400 - 64 - 32, .y = 200},
      {.name = "vertical centre", .mode = 5, .flags = text_align_vcentre, .chars = 2, .x = 400, .y = 184},
      {.name = "bottom", .mode = 5, .flags = text_align_bottom, .chars = 2, .x = 400, .y = 168},
      {.name = "both vertical", .mode = 5, .flags = 0xC0000, .chars = 2, .x = 400, .y = 152},
  };
  for (const auto &c : cases) {
    text_clear();
    text_print_at(c.mode, c.flags, 0xFFFFFFFF, 400, 200, "%s", std::string(static_cast<size_t>(c.chars), 'A').c_str());
    ASSERT_EQ(glyphs(0), c.chars) << c.name;
    EXPECT_EQ(glyph(0, 0).x, c.x) << c.name;
    EXPECT_EQ(glyph(0, 0).y, c.y) << c.name;
  }
  // The large half above 16 pixels of width.
  text_clear();
  text_print_at(4, 0, 0xFFFFFFFF, 0, 0, "A");
  EXPECT_EQ(cell_of(0, 0, 0), 'A' - 0x20);

  // A negative x scale runs leftwards with every glyph mirrored.
  text_clear();
  text_print_scaled(2, 0, 0xFF00FF00, 100, 50, -1.0f, 1.0f, "AB");
  ASSERT_EQ(glyphs(0), 2);
  const text_vertex *v = text_get_queue(0, nullptr);
  EXPECT_EQ(v[0].x, 100.0f);
  EXPECT_EQ(v[4].x, 84.0f);  // top right lies left of top left
  EXPECT_GT(v[4].u, v[0].u);
  EXPECT_EQ(v[6].x, 84.0f);
  EXPECT_EQ(v[0].color, 0xFF00FF00u);

  // A glyph on the seam goes to both screens, screen 1 shifted by 640.
  text_clear();
  text_print_at(2, 0, 0xFFFFFFFF, 632, 10, "W");
  ASSERT_EQ(glyphs(0), 1);
  ASSERT_EQ(glyphs(1), 1);
  EXPECT_EQ(glyph(1, 0).x, -8.0f);
  // Wholly outside the area: nothing; empty or absent formats print nothing.
  text_clear();
  text_print_at(2, 0, 0xFFFFFFFF, 10, 600, "W");
  text_print_at(2, 0, 0xFFFFFFFF, 10, 10, "%s", "");
  text_print_scaled(2, 0, 0xFFFFFFFF, 10, 10, 1, 1, nullptr);
  EXPECT_EQ(glyphs(0) + glyphs(1), 0);
}

TEST_F(text, half_width_katakana_fold_their_marks) {
  struct kana_case {
    const char *bytes;
    std::vector<int> cells;
  } cases[] = {
      {"\xB6\xDE", {56}},      // ga
      {"\xC4\xDE", {70}},      // do
      {"\xCA\xDE", {71}},      // ba
      {"\xCA\xDF", {76}},      // pa
      {"\xCE\xDF", {80}},      // po
      {"\xA7", {46}},          // small a
      {"\xAF", {54}},          // small tsu
      {"\xB0-", {55, 55}},     // long-vowel marks
      {"\xA6\xDD", {44, 45}},  // wo, n
      {"\xB1\xDC", {0, 43}},   // a, wa
      {"az", {81, 106}},
      {" 0", {111, 127}},
      {"\xB1\xDE", {0, 45}},   // no voiced form: the mark is a character of its own
  };
  for (const auto &c : cases) {
    text_clear();
    text_print_at(2, 3, 0xFFFFFFFF, 100, 100, "%s", c.bytes);
    ASSERT_EQ(glyphs(0), static_cast<int>(c.cells.size())) << c.bytes;
    for (size_t i = 0; i < c.cells.size(); i++) EXPECT_EQ(cell_of(static_cast<int>(i), 3, 1), c.cells[i]) << c.bytes;
  }
  // The marks do not count for alignment: 2 characters right-aligned.
  text_clear();
  text_print_at(2, 4 | text_align_right, 0xFFFFFFFF, 100, 100, "\xB6\xDE\xCA\xDF");
  ASSERT_EQ(glyphs(0), 2);
  EXPECT_EQ(glyph(0, 0).x, 68.0f);
}

TEST_F(text, the_shift_jis_map_and_glyph_set_6) {
  struct sjis_case {
    const char *bytes;
    int cell;
  } cases[] = {
      {"\x83\x41", 0},  {"\x83\x93", 45}, {"\x81\x5B", 55},  {"\x81\x40", 120}, {"\x83\x4B", 56},
      {"\x83\x7C", 80}, {"\x83\x40", 46}, {"\x8A\xBF", -1},  {"AB", -1},        {"", -1},
  };
  for (const auto &c : cases) EXPECT_EQ(text_sjis_glyph(c.bytes), c.cell) << c.cell;

  // A first character outside the map shows the fallback caption.
  text_print_at(2, 6, 0xFFFFFFFF, 100, 100, "\x8A\xBF\x83\x41");
  ASSERT_EQ(glyphs(0), 4);
  const int want[4] = {0, 10, 55, 19};
  for (int i = 0; i < 4; i++) EXPECT_EQ(cell_of(i, 6, 1), want[i]) << i;

  // Later characters outside the map are skipped without advancing; a newline neither draws nor
  // advances; a lead byte before the terminator ends the string.
  text_clear();
  text_print_at(2, 6, 0xFFFFFFFF, 100, 100, "\x83\x41\x8A\xBF\n\x83\x43\x83");
  ASSERT_EQ(glyphs(0), 2);
  EXPECT_EQ(glyph(0, 1).x, 116.0f);
  EXPECT_EQ(cell_of(1, 6, 1), 1);
  text_clear();
  text_print_at(2, 6, 0xFFFFFFFF, 100, 100, "\x83");
  EXPECT_EQ(glyphs(0), 0);
}

TEST_F(text, glyph_tables_follow_the_cell_rows) {
  // Row 1 (set 1): cell 33 is column 1 of the second texture row.
  const float *r = text_get_glyph_rect(1, 0, 33);
  EXPECT_FLOAT_EQ(r[2], 1.0f / 32 + 1.0f / 2048);
  EXPECT_FLOAT_EQ(r[3], 2.0f / 32 - 1.0f / 2048);
  EXPECT_FLOAT_EQ(r[0], 0.25f + 3.0f / 64 + 1.0f / 2048);
  EXPECT_FLOAT_EQ(r[1], 0.25f + 6.0f / 64 - 1.0f / 2048);
  // Set 0's small half is row 3 (64 columns).
  r = text_get_glyph_rect(0, 1, 65);
  EXPECT_FLOAT_EQ(r[2], 1.0f / 64 + 1.0f / 2048);
  EXPECT_FLOAT_EQ(r[0], 0.625f + 1.0f / 32 + 1.0f / 2048);
  EXPECT_EQ(text_get_font_params(6, 0), 5);
  EXPECT_EQ(text_get_font_params(0, 1), 3);
}

TEST_F(text, flush_draws_each_screen_with_one_lock_and_one_draw) {
  ASSERT_NE(text_get_font_texture(0), nullptr);
  ASSERT_NE(text_get_font_texture(1), nullptr);
  text_print_at(2, 0, 0xFFFFFFFF, 630, 10, "ABC");  // 1 glyph on screen 0's side of the seam too
  text_locate(0, 0);
  text_printf("xy");
  for (int s = 0; s < 2; s++) {
    gfx_select_screen(&g_gfx_device, s);
    const size_t from = log(s).size();
    text_flush();
    std::vector<std::string> got;
    for (size_t i = from; i < log(s).size(); i++)
      for (const char *p : {"vb_lock", "apply_state_block", "set_vertex_shader", "set_pixel_shader", "draw_"})
        if (log(s)[i].rfind(p, 0) == 0) got.push_back(log(s)[i].substr(0, log(s)[i].find(' ')));
    const int n = glyphs(s);
    const std::vector<std::string> want = {"vb_lock", "apply_state_block", "set_vertex_shader", "set_pixel_shader",
                                           "draw_primitive", "apply_state_block"};
    EXPECT_EQ(got, want) << s;
    bool drawn = false;
    for (size_t i = from; i < log(s).size(); i++)
      drawn |= log(s)[i] == "draw_primitive 4 0 " + std::to_string(n * 2);
    EXPECT_TRUE(drawn) << s;
  }
  gfx_select_screen(&g_gfx_device, 0);
  // An empty queue draws nothing.
  text_clear();
  const size_t from = log(0).size();
  text_flush();
  for (size_t i = from; i < log(0).size(); i++) EXPECT_EQ(log(0)[i].rfind("draw_", 0), std::string::npos);
}

TEST_F(text, a_missing_font_texture_leaves_the_screen_without_text) {
  gfx_shutdown();
  ASSERT_TRUE(start_text(true, 2, false));
  EXPECT_EQ(text_get_font_texture(0), nullptr);
  gfx_select_screen(&g_gfx_device, 0);
  EXPECT_EQ(text_init_screen(), 0);
  text_print_at(2, 0, 0xFFFFFFFF, 10, 10, "A");
  const size_t from = log(0).size();
  text_flush();
  for (size_t i = from; i < log(0).size(); i++) EXPECT_EQ(log(0)[i].rfind("draw_", 0), std::string::npos);
}

TEST_F(text, the_screens_with_text_links_print_where_they_should) {
  // Sound check: column 10, row 2; a tab takes one column; the 13 help lines all fit.
  snd_check_init();
  snd_check_run();
  ASSERT_GT(glyphs(0), 0);
  EXPECT_EQ(glyph(0, 0).x, 80.0f);  // '['
  EXPECT_EQ(glyph(0, 0).y, 32.0f);
  bool bracket_after_tab = false, last_help_line = false;
  const int n = glyphs(0);
  for (int i = 0; i < n; i++) {
    bracket_after_tab |= glyph(0, i).x == 200.0f && glyph(0, i).y == 80.0f;
    last_help_line |= glyph(0, i).y == 384.0f;
  }
  EXPECT_TRUE(bracket_after_tab);
  EXPECT_TRUE(last_help_line);
  EXPECT_EQ(glyphs(1), 0);

  // The boot id at column 108, row 28: on screen 1.
  text_clear();
  machine_draw_id_boot();
  ASSERT_GT(glyphs(1), 0);
  EXPECT_EQ(glyph(1, 0).x, 224.0f);
  EXPECT_EQ(glyph(1, 0).y, 448.0f);

  // The version label: the box on layer 1 and "Ver1.01" in glyph set 1 at (26, 16).
  text_clear();
  sys_draw_version_label();
  const prim2d_queue &q = *prim2d_get_queue();
  ASSERT_EQ(q.batch_count, 1);
  EXPECT_EQ(q.batch[0].layer, 1);
  EXPECT_EQ(q.vertex[0].x, 24.0f);
  EXPECT_EQ(q.vertex[2].x, 89.0f);
  EXPECT_EQ(q.vertex[2].y, 34.0f);
  EXPECT_EQ(q.vertex[0].color, 0x80000000u);
  ASSERT_EQ(glyphs(0), 7);
  EXPECT_EQ(glyph(0, 0).x, 26.0f);
  EXPECT_EQ(glyph(0, 0).y, 16.0f);
  EXPECT_EQ(glyph(0, 0).color, 0xFF909090u);
  EXPECT_EQ(cell_of(0, 1, 1), 'V' - 0x20);
}

struct name_hash_case {
  const char *name;
  uint32_t hash;
};

TEST(text_name_hash, matches_the_table) {
  const name_hash_case cases[] = {
      {.name = nullptr, .hash = 0},
      {.name = "", .hash = 0},
      {.name = "A", .hash = 0x00000020},
      {.name = "abc", .hash = 0x00021471},
      {.name = "CMN", .hash = 0x00030B1C},
      {.name = "ZL_NOMODEL", .hash = 0xA7357F51},
  };
  for (const auto &c : cases) EXPECT_EQ(text_name_crc32(c.name), c.hash) << (c.name ? c.name : "(null)");
}

TEST(text_name_hash, takes_six_bits_so_case_differs_but_bits_6_and_7_do_not) {
  EXPECT_EQ(text_name_crc32("1"), text_name_crc32("q"));
  EXPECT_NE(text_name_crc32("a"), text_name_crc32("A"));
}

}  // namespace
