// The attract pages, the between-stage screens and the ending on the GL backend (Mesa, headless)
// with the kit's pictures: PNGs of both screens, and the pictures found in the pixels.
#include "../gfx/model_fixture.h"

#include "core/region.h"
#include "game/attract.h"
#include "game/ending.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"
#include "tests/soft/game/game/flow_setters.h"
#include "gfx/display.h"
#include "gfx/load.h"
#include "gfx/object.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "platform/capture/capture.h"
#include "platform/os/clock.h"
#include "tools/datakit/anime_kit.h"
#include "stage/stage_table.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
class screens_gl : public model_test {
 protected:
  // types: also the model types and motions (the ending's soldiers), loaded as the boot does.
  void begin(const std::string &ini = "NR_SCREEN 2\n", bool types = false) {
    cap_dir_ = fs::current_path() / "cap_screens_gl";
    fs::create_directories(cap_dir_);
    const std::string dir = use_model_data(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                           types ? kit_game_packs() : kit_model_packs());
    // The bitmap font of the texts beside the packs.
    for (const char *topic : {"font", "anime"}) {
      if (!types && std::string(topic) == "anime") continue;
      const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + fs::path(dir).parent_path().string() +
                              "' --only " + topic + " > /dev/null";
      ASSERT_EQ(std::system(kit.c_str()), 0);
    }
    ASSERT_TRUE(start_models(false, true, ini));
    if (types) {
      mtx_init_dispatch();
      load_reset_arena();
      int frames = 0;
      while (load_run_step() == 0 && frames < 20000 && !load_failed()) frames++, os_sleep_ms(1);
      ASSERT_FALSE(load_failed());
      ASSERT_EQ(mdl_load_pack_wait(pack("PLAYER01")), 1);
      load_reset_objects();
      dlist_init_work_pools();
    }
    for (const char *p : {"DEMO", "END"}) {
      mdl_request_load(pack(p));
      ASSERT_EQ(mdl_load_pack_wait(pack(p)), 1);
    }
    mtx_init_dispatch();
    dlist_init();
    gfx_set_clear_color(0xFF000000);
    gfx_get_display()->screen[0].final_copy_flags = 0;  // both screens unmirrored, as the cabinet's
  }
  void TearDown() override {
    dlist_init();
    model_test::TearDown();
    machine_region_reset_for_tests();
  }
  // Runs `frame` then renders, n times; keeps and writes the screens of the last frame.
  std::vector<std::vector<uint8_t>> run(int n, const std::function<void()> &frame, const char *name) {
    for (int i = 0; i < n; ++i) {
      frame();
      gfx_render_frame();
    }
    std::vector<std::vector<uint8_t>> shot;
    const int screens = gfx_get_total_width() / 640;
    for (int s = 0; s < screens; ++s) {
      shot.push_back(front(s));
      cap_write_png((cap_dir_ / (std::string(name) + "_screen" + std::to_string(s) + ".png")).c_str(), shot.back().data(),
                    640, 480);
    }
    return shot;
  }
  // Pixels (every second one each way) of a box near a colour.
  static int near_count(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1, uint32_t rgb, int tol = 12) {
    int n = 0;
    for (int y = y0; y < y1; y += 2)
      for (int x = x0; x < x1; x += 2) n += static_cast<bool>(near_rgb(rgb_at(px, x, y), rgb, tol));
    return n;
  }
  static uint32_t colour_of(const char *picture) { return kit_attract_picture_color(picture) & 0xFFFFFF; }
  // Pixels (every second one each way) of a box brighter than `level` in every channel.
  static int bright_count(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1, int level = 90) {
    int n = 0;
    for (int y = y0; y < y1; y += 2)
      for (int x = x0; x < x1; x += 2) {
        const uint32_t c = rgb_at(px, x, y);
        n += static_cast<int>(c >> 16 & 255) > level && static_cast<int>(c >> 8 & 255) > level &&
             static_cast<int>(c & 255) > level;
      }
    return n;
  }
  fs::path cap_dir_;
};

TEST_F(screens_gl, WarningOnOneAndOnTwoScreens) {
  for (const char *ini : {"NR_SCREEN 1\n", "NR_SCREEN 2\n"}) {
    SCOPED_TRACE(ini);
    begin(ini);
    machine_region_reset_for_tests();
    machine_set_region(2);
    attract_warning_init();
    const bool one = std::string(ini) == "NR_SCREEN 1\n";
    const auto shot = run(40, [] { attract_warning_step(); }, one ? "warning_one_screen" : "warning_two_screens");
    // The title "WARNING": white glyphs about its centre line.
    const int x0 = one ? 280 : 590, y = one ? 112 : 37;
    EXPECT_GT(near_count(shot[0], x0, y - 8, x0 + 40, y + 8, 0xFFFFFF, 40), 5);
    TearDown();
    SetUp();
  }
}

TEST_F(screens_gl, StoryAndTitleLogo) {
  begin();
  attract_story_init();
  const auto story = run(400, [] { attract_story_step(); }, "story");
  // The story text runs up through the scope: its colour inside the window.
  EXPECT_GT(near_count(story[0], 440, 100, 640, 360, colour_of("ZL_HBLEC"), 30), 50);
  EXPECT_EQ(near_count(story[0], 0, 0, 200, 480, colour_of("ZL_HBLEC"), 30), 0);  // masked outside
  dlist_init();
  attract_title_init();
  const auto title = run(10, [] { attract_title_step(); }, "title_logo");
  EXPECT_GT(near_count(title[0], 500, 150, 640, 270, colour_of("ZL_LOGO01")), 500);
}

TEST_F(screens_gl, AreaMapRegularAndEmergencyBriefingAndBanner) {
  begin();
  stage_order_select();
  area_status_reset();
  flow_set_stage(stage_order_stage(0), 0);
  area_map_init();
  const auto regular = run(40, [] { area_map_draw(); }, "area_map");
  EXPECT_GT(bright_count(regular[0], 260, 100, 480, 260), 1000);  // stage 2's image under the noise

  int pos = 0;
  while (pos < stage_order_count() && stage_order_emergency(pos) == 0) ++pos;
  ASSERT_LT(pos, stage_order_count());
  flow_set_stage(stage_order_stage(pos), pos);
  area_map_init();
  const auto emergency = run(60, [] { area_map_draw(); }, "area_map_emergency");
  int reddish = 0;
  for (int y = 100; y < 380; y += 4) reddish += (rgb_at(emergency[0], 20, y) >> 16 & 255) > 40;
  EXPECT_GT(reddish, 10);  // the alarm's red flash over the plate

  flow_set_stage(stage_order_stage(0), 0);
  dlist_init();
  briefing_init();
  const auto brief = run(40, [] { briefing_step(); }, "briefing");
  EXPECT_GT(bright_count(brief[1], 184, 230, 264, 400), 200);  // the portrait at (864, 316)

  dlist_init();
  mission_banner_start();
  const auto banner = run(12, [] { mission_banner_draw(); }, "banner_time");
  EXPECT_GT(near_count(banner[0], 500, 190, 640, 210, colour_of("ZL_MOKUTAI"), 40), 40);
}

TEST_F(screens_gl, EndingRollAndCue) {
  begin();
  area_status_reset();
  ending_prepare();
  ASSERT_TRUE(wait_for([] { return mdl_is_load_done() != 0; }));
  const auto roll = run(200, [] { ending_run(); }, "ending_roll_cue");
  // The first picture at the centre, under its 0xA0A0A0 tint and fading in: not black.
  EXPECT_GT(bright_count(roll[0], 480, 140, 560, 340, 30) + bright_count(roll[1], 80, 140, 160, 340, 30), 100);
  ending_release();
}

// The full ending's salute: 54 soldiers in formation under the rising camera.
TEST_F(screens_gl, EndingSalute) {
  begin("NR_SCREEN 2\n", true);
  area_status_reset();
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) {
    flow_set_stage(s, 0);
    game_get_run_state()->stage_cleared = 1;
    area_status_record();
  }
  ending_start(3);
  ASSERT_EQ(ending_get_view().variant, 0);
  ending_spawn_soldiers(4, 0);
  EXPECT_EQ(ending_get_view().scene_soldiers, 54);
  const auto shot = run(30, [] {
    ending_run();
  }, "ending_salute");
  EXPECT_GT(ending_get_view().soldiers, 50);  // their model objects made
  int figures = 0;
  for (int s = 0; s < 2; ++s) figures += bright_count(shot[static_cast<size_t>(s)], 0, 240, 640, 480, 40);
  EXPECT_GT(figures, 300);
  ending_release();
}

}  // namespace
