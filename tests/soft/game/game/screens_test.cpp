// The attract pages, captions, between-stage screens and the ending on the kit's pictures: the
// renderer on recording devices, the screens stepped frame by frame, their 2D queues and sound
// calls read back.
#include "../gfx/model_fixture.h"

#include "core/region.h"
#include "core/sound.h"
#include "game/attract.h"
#include "game/caption.h"
#include "game/ending.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"
#include "tests/soft/game/game/flow_setters.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "platform/sound/sound_record.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
// One queued picture as the tests compare it: rgb is packed as 0xRRGGBB and alpha runs from 0 to
// 255, both converted from the queue's float channels by pictures().
struct drawn {
  float x, y;  // display coordinates
  uint32_t rgb, alpha;
};

// Fixture for the screen tests. A test calls begin(), then repeats one cycle: step the screen,
// read its output with pictures(), text_rows() or take_sounds(), and close the frame with
// frame_end(). Reading must come before frame_end(), which empties the picture queue.
class screens : public model_test {
 protected:
  void SetUp() override { model_test::SetUp(); }
  void TearDown() override {
    // The display lists are reset before the base fixture shuts down what it started.
    dlist_init();
    model_test::TearDown();
    machine_region_reset_for_tests();
  }
  // Called from the test body and not from SetUp, because the ini text decides between one and two
  // screens and differs by test. An ASSERT that fails in here returns from begin() only.
  void begin(const std::string &ini = "NR_SCREEN 2\n") {
    mtx_init_dispatch();
    use_model_data(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(start_models(true, false, ini));
    for (const char *p : {"DEMO", "END"}) {
      mdl_request_load(pack(p));
      pump();
    }
    dlist_init();
    snd_set_attract_cycle(-1);
    // The result is dropped on purpose: sounds recorded during the start-up would otherwise be
    // counted by the first take_sounds() of the test.
    sound_record_take();
    frame_end();
  }
  // Ends a frame: the queues are drawn and emptied.
  void frame_end() {
    gfx_render_frame();
    // Without this, pictures() would also find the entries of earlier frames, and the checks for
    // exactly one copy would fail.
    prim2d_clear_model_queue();
  }
  // The overlay entries of a picture queued in this frame.
  static std::vector<drawn> pictures(const char *pack, const char *name) {
    // The queue is searched by model handle, so one picture queued several times gives several
    // entries, in queue order. An empty result means it was not drawn in this frame.
    int n = 0, dropped = 0;
    const prim2d_model_entry *e = prim2d_get_model_queue(&n, &dropped);
    const model_handle h = mdl_find_model(pack, name);
    std::vector<drawn> out;
    for (int i = 0; i < n; ++i)
      if (e[i].handle == h) {
        // The channels are rounded and not truncated: a level of 250 stored as 250/255 may come
        // back as 249.99 and would be cut to 249.
        const uint32_t rgb = static_cast<uint32_t>(std::lround(e[i].r * 255)) << 16 |
                             static_cast<uint32_t>(std::lround(e[i].g * 255)) << 8 |
                             static_cast<uint32_t>(std::lround(e[i].b * 255));
        // The queue counts y from the opposite edge, so the height of 480 is used to flip it: a
        // queued y of 90 is reported as 390.
        out.push_back({e[i].x, 480 - e[i].y, rgb, static_cast<uint32_t>(std::lround(e[i].a * 255))});
      }
    return out;
  }
  // Sound calls since the last look: effects (PlayAudioSub) and music (PlayBgm) by id.
  std::vector<long> effects, music;
  // Appends to the two lists and never empties them, so played() answers for the whole test up to
  // the last call of this method and not for one frame.
  void take_sounds() {
    for (const sound_call &c : sound_record_take()) {
      if (c.op == "PlayAudioSub") effects.push_back(c.a);
      if (c.op == "PlayBgm") music.push_back(c.a);
    }
  }
  bool played(const std::vector<long> &v, long id) { return std::find(v.begin(), v.end(), id) != v.end(); }
  // The vertical centre of the text glyphs of screen s queued in this frame, in glyph order.
  static std::vector<float> text_rows(int s) {
    int glyphs = 0;
    // Each glyph is six vertices, two triangles, so glyph g starts at vertex 6 * g.
    const text_vertex *v = text_get_queue(s, &glyphs);
    std::vector<float> rows;
    for (int g = 0; g < glyphs; ++g) {
      float lo = 1e9f, hi = -1e9f;
      for (int k = 0; k < 6; ++k) lo = std::min(lo, v[6 * g + k].y), hi = std::max(hi, v[6 * g + k].y);
      // The middle of the glyph's lowest and highest vertex: a glyph from 104 to 120 belongs to
      // row 112. The 0.5 tolerance merges neighbours on the same line. Only the last row is
      // compared, so a line that is returned to later is listed again.
      const float c = (lo + hi) / 2;
      if (rows.empty() || std::fabs(rows.back() - c) > 0.5f) rows.push_back(c);
    }
    return rows;
  }
  // Plays the result of one stage into the area status. The stage and the cleared flag are set
  // before area_status_record() is called, and both stay set afterwards, so a test that needs
  // another current stage must set it after its last record().
  static void record(int stage, int pos, bool cleared) {
    flow_set_stage(stage, pos);
    game_get_run_state()->stage_cleared = cleared ? 1 : 0;
    area_status_record();
  }
};

// ---- attract pages ------------------------------------------------------------------------------

struct warning_case {
  const char *ini;
  float title_y, first_line_y;
};
// Runs the same test on one and on two screens; the parameter holds the ini text and the rows
// expected for it.
class warning_layout : public screens, public ::testing::WithParamInterface<warning_case> {};

TEST_P(warning_layout, TitleAndFirstLineByWidthAndAHundredTwentyFrames) {
  const warning_case &c = GetParam();
  begin(c.ini);
  machine_set_region(2);  // U
  attract_warning_init();
  int frames = 0;
  std::vector<float> rows;
  // The limit of 400 only stops a page that never reports its end; the exact length is checked
  // below.
  while (frames < 400) {
    ++frames;
    // Emptied before the step, so that text_rows() sees the glyphs of this frame alone.
    text_clear();
    const int done = attract_warning_step();
    // Frame 50 lies in the middle stretch of 90 frames, which covers frames 16 to 105, well away
    // from both ends of the page.
    if (frames == 50) rows = text_rows(0);
    frame_end();
    if (done) break;
  }
  EXPECT_EQ(frames, 15 + 90 + 15);
  // An ASSERT, because the next two checks index the rows.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NEAR(rows[0], c.title_y, 1.0f);
  EXPECT_NEAR(rows[1], c.first_line_y, 1.0f);
}
INSTANTIATE_TEST_SUITE_P(screens, warning_layout,
                         ::testing::Values(warning_case{"NR_SCREEN 1\n", 112, 148},
                                           warning_case{"NR_SCREEN 2\n", 37, 91}));

TEST_F(screens, WarningPageOfNoNoticeRegionEndsAtOnceAndDrawsNothing) {
  begin();
  for (int region : {-1, 3}) {  // unset, E
    machine_region_reset_for_tests();
    machine_set_region(region);
    attract_warning_init();
    text_clear();
    // The very first step already reports the end, so the page takes no visible time.
    EXPECT_EQ(attract_warning_step(), 1);
    int glyphs = 0;
    text_get_queue(0, &glyphs);
    EXPECT_EQ(glyphs, 0);
    frame_end();
  }
  // Goes through twelve lines for each of the four regions with a notice; none may be longer than
  // 38 characters.
  for (char r : {'J', 'U', 'A', 'K'})
    for (int i = 0; i < 12; ++i) EXPECT_LE(std::string(attract_notice_line(r, i)).size(), 38u);
}

TEST_F(screens, LogoTitleAndStoryRunTheirFrames) {
  begin();
  attract_logo_init();
  take_sounds();
  EXPECT_TRUE(played(music, 17));
  int frames = 0, top = 0, at_top = 0;
  // The step queues the picture before the loop body looks for it. The step that returns done ends
  // the loop uncounted, so frames holds the drawn steps before it.
  while (!attract_logo_step() && frames < 500) {
    ++frames;
    top = std::max(top, attract_logo_alpha());
    at_top += attract_logo_alpha() == 250;
    EXPECT_EQ(pictures("DEMO", "ZL_MAKERLOGO").size(), 1u);
    frame_end();
  }
  EXPECT_EQ(top, 250);
  EXPECT_EQ(frames, 50 + 61 + 5);  // 50 up, 61 held, 5 down; done at the step that finds 0
  // The 50th step already reaches 250 and the 61 held steps follow, which makes 62.
  EXPECT_EQ(at_top, 62);

  attract_title_init();
  frames = 0;
  while (!attract_title_step() && frames < 500) ++frames, frame_end();
  // The call that returns done does not enter the loop body, so one is added: 301 counted frames
  // and the closing one.
  EXPECT_EQ(frames + 1, 302);

  attract_story_init();
  take_sounds();
  EXPECT_TRUE(played(effects, 278));
  frames = 0;
  int y_at_fade = 0;
  bool music6 = false;
  // The text position is read before and after each step. The first negative position that a step
  // leaves unchanged is where the scrolling stopped; 0 in y_at_fade means not found yet.
  while (frames < 1200) {
    const int y = attract_story_text_y();
    const int done = attract_story_step();
    take_sounds();
    // Sampled after the 61st step, so the music must have started by then and not merely at some
    // point of the page.
    if (frames == 60) music6 = played(music, 6);
    if (frames > 0 && y_at_fade == 0 && attract_story_text_y() == y && y < 0) y_at_fade = y;
    ++frames;
    frame_end();
    if (done) break;
  }
  EXPECT_TRUE(music6);
  EXPECT_EQ(y_at_fade, -240);
  EXPECT_TRUE(played(music, -2));
}

// ---- captions -----------------------------------------------------------------------------------

TEST_F(screens, CaptionsOfAnotherStageDoNothingAndAShownOneLastsItsFrames) {
  begin();
  // Stage 3 makes row 20 a foreign one, since it belongs to stage 1.
  flow_set_stage(3, 0);
  caption_stop();
  caption_start(20, 60);  // stage 1's row
  caption_start(200, 60);  // no such row
  take_sounds();
  EXPECT_FALSE(caption_current(nullptr, nullptr));
  // A refused caption must not leave its sound behind either.
  EXPECT_TRUE(effects.empty());

  caption_start(6, 30);  // any stage, sound 801
  take_sounds();
  EXPECT_TRUE(played(effects, 801));
  int shown = 0;
  // Ten frames more than the caption's 30, so that one staying too long would be counted.
  for (int f = 0; f < 40; ++f) {
    caption_frame();
    shown += pictures("GCMN", "ZL_KIOTSUKEU").size() == 1;
    if (f == 0) {
      EXPECT_NEAR(pictures("GCMN", "ZL_KIOTSUKEU")[0].y, 390, 0.01f);  // outside the attract
    }
    frame_end();
  }
  EXPECT_EQ(shown, 30);
  EXPECT_FALSE(caption_current(nullptr, nullptr));

  // In the attract the band sits at 420; a running stage with the HUD shown removes the caption.
  game_set_top_state(kTopAttract);
  caption_start(0, 30);
  caption_frame();
  ASSERT_EQ(pictures("DEMO", "ZL_ATTAU").size(), 1u);
  EXPECT_NEAR(pictures("DEMO", "ZL_ATTAU")[0].y, 420, 0.01f);
  frame_end();
  game_set_top_state(kTopInit);
  // The caption has used only one of its 30 frames here, so its disappearance comes from the
  // running stage with the HUD visible and not from running out.
  game_get_run_state()->stage_running = 1;
  game_get_run_state()->hud_hidden = 0;
  caption_frame();
  EXPECT_FALSE(caption_current(nullptr, nullptr));
  game_get_run_state()->stage_running = 0;
}

// The big caption is a display object: it moves and queues its picture through dlist_update(), not
// through caption_frame().
TEST_F(screens, BigCaptionSlidesToTheCentreInTenFrames) {
  begin();
  ASSERT_NE(caption_big_start("ZL_ATBIGAU", 1, 31), nullptr);
  std::vector<float> xs;
  for (int f = 0; f < 40; ++f) {
    dlist_update();
    const std::vector<drawn> d = pictures("DEMO", "ZL_ATBIGAU");
    // -1 stands for a frame without the picture.
    xs.push_back(d.empty() ? -1 : d[0].x);
    frame_end();
  }
  // Index 8 is the ninth frame. The picture gains 64 a frame, 9 * 64 = 576 and then 10 * 64 = 640,
  // the middle of the two screens of 640 pixels, where it stays.
  EXPECT_EQ(xs[8], 576);
  EXPECT_EQ(xs[9], 640);
  EXPECT_EQ(xs[30], 640);
  EXPECT_EQ(xs.back(), -1);  // faded out and gone
}

// ---- between-stage screens ----------------------------------------------------------------------

TEST_F(screens, AreaMapMarksClearedStagesCyanAndTheFailedOneRed) {
  begin();
  stage_order_select();
  area_status_reset();
  // Route positions that are not emergencies. Four are needed: two to clear, one to fail and one
  // as the current stage.
  std::vector<int> regular;
  for (int pos = 0; pos < stage_order_count(); ++pos)
    if (stage_order_emergency(pos) == 0) regular.push_back(pos);
  ASSERT_GE(regular.size(), 4u);
  record(stage_order_stage(regular[0]), regular[0], true);
  record(stage_order_stage(regular[1]), regular[1], true);
  record(stage_order_stage(regular[2]), regular[2], false);
  // Must follow the record() calls, which leave the failed stage as the current one.
  flow_set_stage(stage_order_stage(regular[3]), regular[3]);
  area_map_init();
  std::vector<drawn> cleared, failed;
  // Both lists are overwritten in each frame, so the checks see the 40th frame, when the marks
  // have settled.
  for (int f = 0; f < 40; ++f) {
    area_map_draw();
    cleared = pictures("UGCMN", "ZL_ENCLEAR00");
    failed = pictures("UGCMN", "ZL_ENCLEAR01");
    frame_end();
  }
  ASSERT_EQ(cleared.size(), 2u);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(cleared[0].rgb, 0x00FFFFu);
  EXPECT_EQ(failed[0].rgb, 0xFF0000u);
  EXPECT_EQ(failed[0].alpha, 250u);
  // The failed stage is the third one recorded, index 2, which gives (2 + 3) * 32 = 160.
  EXPECT_NEAR(failed[0].y, (2 + 3) * 32.0f, 0.01f);  // the third cell
}

TEST_F(screens, EmergencyAreaMapSoundsTheAlarmAndShowsTheRightPanel) {
  begin();
  stage_order_select();
  // Looks for the first emergency in the route. Without one, pos would end at the count and not
  // name a position, hence the ASSERT after the loop.
  int pos = 0;
  while (pos < stage_order_count() && stage_order_emergency(pos) == 0) ++pos;
  ASSERT_LT(pos, stage_order_count());
  flow_set_stage(stage_order_stage(pos), pos);
  area_map_init();
  // Both flags latch: once the condition held in one frame they stay true.
  bool panel = false, stripes = false;
  for (int f = 0; f < 60; ++f) {
    area_map_draw();
    // The panel counts only when it stands at x 954, on the second screen. It must not have done
    // so up to frame 44, so it has to arrive in the last 15 frames.
    panel |= !pictures("UGCMN", "ZL_ENA16").empty() && pictures("UGCMN", "ZL_ENA16")[0].x == 954;
    stripes |= pictures("GCMN", "ZL_ENCAUTION").size() > 4;
    if (f == 44) {
      EXPECT_FALSE(panel);
    }
    frame_end();
  }
  take_sounds();
  EXPECT_TRUE(played(music, 19));
  EXPECT_TRUE(played(effects, 36));
  EXPECT_TRUE(panel);
  EXPECT_TRUE(stripes);
}

TEST_F(screens, BannerTimeAndPrefectureNames) {
  int m = 0, s = 0, ms = 0;
  // The time is in frames at 30 a second: 2345 / 30 is 78 seconds with 5 frames over, so 1 minute,
  // 18 seconds and 5 * 1000 / 30 = 166 milliseconds. A negative time counts as zero.
  mission_banner_split(2345, &m, &s, &ms);
  EXPECT_EQ((std::vector<int>{m, s, ms}), (std::vector<int>{1, 18, 166}));
  mission_banner_split(-5, &m, &s, &ms);
  EXPECT_EQ((std::vector<int>{m, s, ms}), (std::vector<int>{0, 0, 0}));
  const struct {
    // Valid codes run from 1 to 47; the cases take both ends, one inside, and values just outside
    // that must give dashes.
    int code;
    const char *name;
  } cases[] = {{0, "---"}, {1, "HOKKAIDO"}, {13, "TOKYO"}, {47, "OKINAWA"}, {48, "---"}, {50, "---"}, {-1, "---"}};
  for (const auto &c : cases) EXPECT_STREQ(mission_banner_prefecture(c.code), c.name) << c.code;
}

TEST_F(screens, BannerFadesInHoldsUntilGoneAndLeaves) {
  begin();
  flow_set_stage(2, 0);
  mission_banner_start();
  int frames = 0;
  while (mission_banner_get_view().phase < 1 && frames < 100) mission_banner_draw(), ++frames, frame_end();
  EXPECT_EQ(frames, 10);
  // Twenty further draws without mission_banner_go() must change nothing: the banner does not time
  // out by itself.
  for (int f = 0; f < 20; ++f) mission_banner_draw(), frame_end();
  EXPECT_EQ(mission_banner_get_view().background_alpha, 250);  // held until it is let go
  mission_banner_go();
  take_sounds();
  EXPECT_TRUE(played(effects, 702));
  frames = 0;
  while (mission_banner_get_view().shown && frames < 200) mission_banner_draw(), ++frames, frame_end();
  // 46 draws in all, counted from the release to the draw that clears the shown flag.
  EXPECT_EQ(frames, 5 + 31 + 10);  // the background out, 31 frames, the text out
}

TEST_F(screens, GameEndWaitsForEveryCardToBeTakenOut) {
  begin();
  game_end_init();
  // A card in a slot other than the one that presses start: the end of the game must look at the
  // other slots too.
  player_get_slot(2)->card_present = 1;
  int frames = 0;
  while (game_end_get_state() < 3 && frames < 4000) {
    // Start is down for a single step: set before it and released right after, as a short press
    // would be.
    if (frames == 200) player_get_slot(0)->start_pressed = 1;
    game_end_step();
    player_get_slot(0)->start_pressed = 0;
    ++frames;
    frame_end();
  }
  ASSERT_EQ(game_end_get_state(), 3);
  EXPECT_EQ(player_get_slot(0)->ended, 2);
  // State 3 is the wait for the cards. It goes on for as long as slot 2 holds one, and the first
  // step after the removal reports the end.
  for (int f = 0; f < 20; ++f) EXPECT_EQ(game_end_step(), 0);
  player_get_slot(2)->card_present = 0;
  EXPECT_EQ(game_end_step(), 1);
}

// ---- ending -------------------------------------------------------------------------------------

TEST_F(screens, EndingVariantCountsTheMissionTargetClearAsCleared) {
  begin();
  // The twelve stages whose results decide the variant; 10 and 11 are not among them.
  const int route[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14};
  area_status_reset();
  for (int s : route) record(s, 0, true);
  EXPECT_EQ(ending_choose_variant(), 0);
  // With this flag up, a cleared stage is recorded as status 3, which must still count as cleared.
  // It is lowered again before the failure is recorded.
  game_get_run_state()->target_flag = 1;
  record(3, 0, true);  // status 3
  EXPECT_EQ(area_status_get(3), 3);
  EXPECT_EQ(ending_choose_variant(), 0);
  game_get_run_state()->target_flag = 0;
  // A single failed stage out of twelve is enough for the short ending, variant 1; so is an empty
  // record.
  record(9, 0, false);
  EXPECT_EQ(ending_choose_variant(), 1);
  area_status_reset();
  EXPECT_EQ(ending_choose_variant(), 1);
}

// Runs the ending to its end; what it drew and played.
struct ending_run_result {
  // -1 means never seen. salute_frame and most_soldiers are overwritten in each frame that
  // matches, so they end with the values of the last one.
  int first_picture_frame = -1, salute_frame = -1, most_soldiers = 0, frames = 0;
  bool se132 = false, bgm1 = false, bgm6 = false;
  float max_logo = 0;
};

// The parameter is the expected variant: 0 for the full ending, 1 for the short one.
class ending_variants : public screens, public ::testing::WithParamInterface<int> {};

TEST_P(ending_variants, FullAgainstShortEnding) {
  const int variant = GetParam();
  begin();
  area_status_reset();
  // For variant 1 all twelve stages are recorded as failed.
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) record(s, 0, variant == 0);
  ending_prepare();
  pump();
  ending_run_result r;
  while (r.frames < 4000) {
    const int done = ending_run();
    pump();
    // ending_run() advances the script, while the display objects it made are updated here; the
    // pictures are looked up after both and before frame_end().
    dlist_update();
    const ending_view v = ending_get_view();
    if (r.first_picture_frame < 0 && !pictures("END", "ZL_HBEND01").empty()) r.first_picture_frame = v.roll_frames;
    if (v.cue == 4 && v.scene_soldiers > 0) {
      r.salute_frame = v.scene_frame;
      r.most_soldiers = v.scene_soldiers;
    }
    r.max_logo = std::max(r.max_logo, v.logo_scale);
    take_sounds();
    ++r.frames;
    frame_end();
    if (done) break;
  }
  EXPECT_EQ(ending_get_view().step, 6);
  EXPECT_EQ(ending_get_view().variant, variant);
  EXPECT_EQ(r.first_picture_frame, 61);  // drawn from the frame the roll counter reached 60
  // The two endings play different music, and the lists cover the whole run, so the piece of the
  // other variant must be absent throughout.
  EXPECT_EQ(played(music, 1), variant == 0);
  EXPECT_EQ(played(music, 6), variant == 1);
  EXPECT_EQ(played(effects, 132), variant == 0);
  EXPECT_EQ(r.most_soldiers, variant == 0 ? 54 : 1);
  EXPECT_EQ(r.salute_frame, 1400);
  if (variant == 0) {
    EXPECT_GT(r.max_logo, 2.0f);
  } else {
    EXPECT_FLOAT_EQ(r.max_logo, 0.7f);
  }
  ending_release();
  pump();
  // The pack leaves its row only after the release has been pumped; -1 means it has none.
  EXPECT_EQ(mdl_get_pack_row(pack("END")), -1);
}
INSTANTIATE_TEST_SUITE_P(screens, ending_variants, ::testing::Values(0, 1));

}  // namespace
