// The name entry and the ranking on GL (Mesa, headless) with the kit's packs and font: the Latin
// and kana grids with a count-down and a highlighted key, the TOP20 table with its new row, the
// profile pad in English and in Japanese (glyph set 4's captions); PNGs of both screens.
#include "model_fixture.h"

#include <filesystem>

#include "core/region.h"
#include "gfx/display.h"
#include "core/settings.h"
#include "game/namein.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/ranking.h"
#include "game/soldier.h"
#include "platform/capture/capture.h"

namespace {
namespace fs = std::filesystem;

class NameinGl : public model_test {
 protected:
  void start(char region) {
    machine_region_reset_for_tests();
    machine_set_region(static_cast<int>(std::string("JAUEK").find(region)));
    cfg_fill_defaults(cfg_get_block());
    setenv("HB_DRIVES", "none", 1);  // the ranking's save fails at once
    use_model_data(std::string("namein_") + region);
    const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + model_data_dir(std::string("namein_") + region) +
                            "' --only font > /dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
    ASSERT_TRUE(start_models(false));
    mdl_request_load(pack("SELECTS"));
    ASSERT_EQ(mdl_load_pack_wait(pack("SELECTS")), 1);
    gfx_set_clear_color(0xFF000000);
    for (int sc = 0; sc < 2; ++sc) gfx_get_display()->screen[sc].final_copy_flags = 0;  // unmirrored
    ranking_fill_fallback();
    player_start_game();
    stats_clear_all();
    for (int p = 0; p < 4; ++p) {
      soldier_clear(p);
      player_get_slot(p)->card_present = 0;
      player_get_slot(p)->sight_x = player_get_slot(p)->sight_y = -100;
    }
    dir_ = fs::current_path() / "cap_namein_gl";
    fs::create_directories(dir_);
  }
  // One frame of `screen` and its render; the trigger is released after it.
  template <typename F>
  void frame(F screen) {
    screen();
    gfx_render_frame();
    player_get_slot(0)->trigger_pressed = 0;
  }
  template <typename F>
  void shoot(const std::string &label, F screen) {
    int n = 0;
    const namein_key *keys = namein_grid_keys(&n);
    for (int i = 0; i < n; ++i)
      if (label == keys[i].label) {
        player_get_slot(0)->sight_x = keys[i].x;
        player_get_slot(0)->sight_y = keys[i].y;
        player_get_slot(0)->trigger_pressed = 1;
      }
    frame(screen);
  }
  void capture(const std::string &name) {
    for (int s = 0; s < 2; ++s) {
      shot_[s] = front(s);
      cap_write_png((dir_ / (name + "_screen" + std::to_string(s) + ".png")).c_str(), shot_[s].data(), 640, 480);
    }
  }
  // Pixels of screen s in a box (two-screen x) whose colour passes `want`.
  template <typename P>
  int count(int x1, int y1, int x2, int y2, P want) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const int s = x / 640;
        const uint32_t c = rgb_at(shot_[s], x % 640, y);
        n += want(static_cast<int>(c >> 16 & 255), static_cast<int>(c >> 8 & 255), static_cast<int>(c & 255));
      }
    return n;
  }
  static bool red(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
  static bool dark(int r, int g, int b) { return r < 60 && g < 60 && b < 60; }
  fs::path dir_;
  std::vector<uint8_t> shot_[2];
};

TEST_F(NameinGl, LatinGridTableAndEnglishPad) {
  start('U');
  stats_get_record(0)->bank[kBankTotal][kStatScore] = 57305;
  ranking_entry_start();
  for (int i = 0; i < 14; ++i) frame(ranking_entry_screen);
  const namein_key &m = namein_latin_keys()[12];  // "M", on the right screen
  player_get_slot(0)->sight_x = m.x;
  player_get_slot(0)->sight_y = m.y;
  frame(ranking_entry_screen);
  frame(ranking_entry_screen);
  capture("grid_latin");
  EXPECT_GT(count(m.x - 29, m.y - 29, m.x + 29, m.y + 29, red), 100) << "the hovered key's highlight";
  const namein_key &a = namein_latin_keys()[0];
  EXPECT_EQ(count(a.x - 29, a.y - 29, a.x + 29, a.y + 29, red), 0);
  EXPECT_GT(count(1150, 268, 1202, 302, red), 20) << "the count-down";
  shoot("A", ranking_entry_screen);
  shoot("B", ranking_entry_screen);
  shoot("END", ranking_entry_screen);
  for (int i = 0; i < 100; ++i) frame(ranking_entry_screen);
  capture("table");
  // The new row is first: its bar red, the second row's black.
  EXPECT_GT(count(380, 72, 560, 88, red), 200);
  EXPECT_EQ(count(380, 108, 560, 124, red), 0);
  EXPECT_GT(count(560, 14, 720, 46, [](int r, int, int b) { return b > 150 && b > r; }), 30) << "the title";

  // The pad of a card holder without age, in lane 1.
  player_get_slot(1)->card_present = 1;
  soldier_get(1)->age = 127;
  soldier_get(1)->name[0] = 0;
  profile_screen_init();
  for (int i = 0; i < 4; ++i) frame(profile_screen);
  capture("pad_en");
  EXPECT_GT(count(380, 80, 440, 104, dark), 20) << "Sex:";
  EXPECT_GT(count(380, 192, 440, 216, dark), 20) << "Age:";
}

TEST_F(NameinGl, KanaGridAndJapanesePad) {
  start('J');
  stats_get_record(0)->bank[kBankTotal][kStatScore] = 57305;
  ranking_entry_start();
  for (int i = 0; i < 14; ++i) frame(ranking_entry_screen);
  shoot(namein_kana_label(54), ranking_entry_screen);
  frame(ranking_entry_screen);
  capture("grid_kana");
  const namein_key &ze = namein_kana_keys()[54];
  EXPECT_GT(count(ze.x - 29, ze.y - 29, ze.x + 29, ze.y + 29, red), 100);
  EXPECT_GT(count(555 - 16, 392, 555 + 16, 424, dark), 20) << "the typed kana";
  EXPECT_GT(count(1150, 268, 1202, 302, red), 20);

  player_get_slot(0)->card_present = 1;
  soldier_get(0)->age = 127;
  soldier_get(0)->name[0] = 0;
  profile_screen_init();
  for (int i = 0; i < 4; ++i) frame(profile_screen);
  capture("pad_ja");
  // Glyph set 4's "yz" and "{|" are kanji on the bars: dark strokes to the caption's right.
  EXPECT_GT(count(62, 78, 122, 106, dark), 40) << "sex";
  EXPECT_GT(count(62, 190, 122, 218, dark), 40) << "age";
  EXPECT_GT(count(40, 120, 130, 170, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }), 30)
      << "the male key's kanji";
}
}  // namespace
