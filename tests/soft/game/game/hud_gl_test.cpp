// The HUD and the result screens on GL (Mesa, headless) with the kit's packs: a four-player HUD
// with every panel up, the stage result's counts, item and medal lists, the game result's chart;
// PNGs of both screens, pictures found in their flat kit colours, nothing dropped from the 2D
// queue.
#include "model_fixture.h"

#include "core/settings.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "gfx/dlist.h"
#include "gfx/prim2d.h"
#include "platform/capture/capture.h"
#include "tools/datakit/hud_kit.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class hud_gl : public model_test {
 protected:
  void SetUp() override {
    model_test::SetUp();
    cap_ = fs::current_path() / "cap_hud_gl";
    fs::create_directories(cap_);
    use_model_data("hud");
    ASSERT_TRUE(start_models(false));
    cfg_fill_defaults(cfg_get_block());
    cfg_get_game_options()[4] = 1;  // the score display
    dlist_init();
    gfx_set_clear_color(0xFF101018);
    gfx_get_display()->screen[0].final_copy_flags = 0;
    stats_clear_all();
    *game_get_run_state() = run_state{};
    for (int i = 0; i < kPlayers; ++i) {
      player_slot &s = *player_get_slot(i);
      s = player_slot{};
      s.state = s.prev_state = kSlotPlaying;
      s.lives = static_cast<int8_t>(i + 1);  // 1..4: hearts and "x n"
      s.shield = 50;
      s.sight_alpha = 255;
      s.colour = kPlayerColours[i];
      s.lane[0] = 320 * i;
      s.weapon = static_cast<uint8_t>(i == 3 ? 5 : 0);
      s.weapons[0] = {1, 1, 10, 2};
      s.weapons[5] = {1, 1, 60, 2};
      s.hit_object = nullptr;
    }
    hud_game_init();
    hud_stage_init();
    dropped_ = drops();
  }
  void TearDown() override {
    dlist_init();
    model_test::TearDown();
  }
  static int drops() {
    int models = 0;
    prim2d_get_model_queue(nullptr, &models);
    return prim2d_get_queue()->dropped_vertices + prim2d_get_queue()->dropped_batches + models;
  }
  void shot(const std::string &name) {
    for (int s = 0; s < 2; ++s) {
      screens_[s] = front(s);
      cap_write_png((cap_ / (name + "_screen" + std::to_string(s) + ".png")).c_str(), screens_[s].data(), 640, 480);
    }
  }
  // Pixels of the picture's kit colour on screen s within the box.
  int count(int s, const char *picture, int x0, int y0, int x1, int y1) {
    const uint32_t want = static_cast<uint32_t>(kit_hud_picture_rgb(picture));
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += near_rgb(rgb_at(screens_[s], x, y), want, 10) ? 1 : 0;
    return n;
  }
  fs::path cap_;
  std::vector<uint8_t> screens_[2];
  int dropped_ = 0;
};

TEST_F(hud_gl, EveryPictureOfTheKitIsFoundByName) {
  for (const auto &[pack, name] : kit_hud_picture_names())
    EXPECT_NE(mdl_find_model(pack.c_str(), name.c_str()), gfx_get_nomodel()) << pack << " " << name;
}

TEST_F(hud_gl, FourPlayerHudWithEveryPanelUp) {
  for (int f = 0; f < 3; ++f) {  // past the hidden first frames
    hud_frame();
    gfx_render_frame();
  }
  // Every panel at once: pickups, combos, criticals, a boss kill, an injury, a reload prompt.
  for (int i = 0; i < kPlayers; ++i) {
    hud_item_pickup(i, 20 + i);
    for (int k = 0; k < 3; ++k) stats_count_combo(i);
    stats_count_critical(i);
  }
  hud_announce_boss_kill(1);
  player_get_slot(2)->damaged = 1;
  player_get_slot(3)->weapons[5].rounds = 0;
  player_get_slot(0)->weapons[0].rounds = 0;
  player_get_slot(0)->gun_offscreen = 1;
  hud_frame();
  gfx_render_frame();
  player_get_slot(2)->damaged = 0;
  hud_frame();
  gfx_render_frame();
  shot("hud_four_players");
  // The weapon icons of lanes 0, 1 and 3 (lane 2 is in its injury lock: no weapon panel).
  EXPECT_GT(count(0, "ZL_BTR01", 200, 400, 300, 450), 100) << "lane 0";
  EXPECT_GT(count(0, "ZL_BTR01", 520, 400, 620, 450), 30) << "lane 1 (under its boss flash)";
  EXPECT_EQ(count(1, "ZL_BTR01", 200, 400, 300, 450), 0) << "lane 2";
  EXPECT_GT(count(1, "ZL_MCG01", 520, 400, 620, 450), 100) << "lane 3";
  EXPECT_EQ(drops(), dropped_) << "the 2D queue dropped entries";
}

TEST_F(hud_gl, StageResultListsAndGameResultChart) {
  for (int i = 0; i < kPlayers; ++i) {
    stats_add_score(i, 12345 * (i + 1));
    for (int k = 0; k < 8; ++k) stats_count_shot(i);
    for (int k = 0; k < 5; ++k) stats_count_hit(i);
    player_get_slot(i)->weapons[7].collected = 1;
  }
  game_get_run_state()->stage_cleared = 1;
  game_get_run_state()->time_left = 300;
  result_stage_end();
  int frame = 0;
  auto run = [&](int n) {
    for (int k = 0; k < n; ++k, ++frame) {
      result_stage_screen();
      gfx_render_frame();
    }
  };
  run(160);  // banner, the counts page
  shot("result_counts");
  EXPECT_GT(count(0, "ZL_COMBO01", 0, 100, 320, 132), 100);
  EXPECT_GT(count(0, "ZL_RTIME", 380, 20, 480, 60), 100) << "the clear time";
  // Presses move the panels on to the item list, then the medal list.
  auto press_until = [&](int step_frames) {
    for (int k = 0; k < step_frames; ++k) {
      for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->trigger_pressed = (k % 2) == 0;
      run(1);
    }
    for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->trigger_pressed = 0;
  };
  press_until(4);
  run(130);
  shot("result_items");
  EXPECT_GT(count(0, "ZL_ITEMSTAR01", 0, 100, 320, 150), 50) << "the item list";
  press_until(2);
  run(30);
  shot("result_medals");
  EXPECT_GT(count(0, "ZL_KUNTITLE01", 0, 100, 320, 160), 50) << "the medal list";
  EXPECT_EQ(drops(), dropped_);

  result_game_init();
  for (int k = 0; k < 120; ++k) {
    result_game_screen();
    gfx_render_frame();
  }
  shot("game_result_chart");
  EXPECT_GT(count(0, "ZL_JRESULTFONT03", 280, 130, 360, 165), 100) << "grade 1's label";
  int chart = 0;  // the grades' triangles: red at the centre, green outside
  for (int y = 150; y < 440; ++y)
    for (int x = 100; x < 540; ++x) {
      const uint32_t c = rgb_at(screens_[0], x, y);
      chart += ((c >> 8) & 0xff) > 0x60 && ((c >> 16) & 0xff) > 0x40 && (c & 0xff) < 0x60;
    }
  EXPECT_GT(chart, 100);
}

}  // namespace
