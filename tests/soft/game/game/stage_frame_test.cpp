// The players' stage frame on a kit camera path: the camera update (both path players, holds,
// fade, freeze, hooks), the end of the path, the time limit and event mode, the last stage's final
// countdown and the slots going idle.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/main_loop.h"
#include "core/settings.h"
#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_control.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "platform/sound/sound_record.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "tests/soft/game/game/player_rig.h"
#include "tools/datakit/campath_kit.h"

namespace {

struct StageFrame : player_rig {
  // Stage `stage` on its kit path, one player, the HUD shown, a long time limit.
  void begin(int stage = 2, const kit_campath &c = kit_stage_campath(2, false)) {
    game_get_flow()->stage_id = static_cast<int8_t>(stage);
    const std::vector<uint8_t> b = kit_campath_file(c);
    ASSERT_EQ(campath_load_bytes("stage.pat", b.data(), b.size(), 255), 1);
    run = game_get_run_state();
    run->time_left = 100000;
    run->hud_hidden = 0;
    run->stage_frames = 1000;  // past the HUD delay
    sound_record_clear();
  }
  int frame() { return player_run_stage_frame(); }
  run_state *run = nullptr;
};

TEST_F(StageFrame, PathPlayerZeroMoves200AFrameAndPlayerOneMeetsItsMarker) {
  // Player 0's marker 1000 ahead, player 1's 3000 ahead.
  kit_campath c;
  c.starts = {0, 1};
  c.paths.push_back(kit_campath_line(0, 40, 0, 1, 0, -4, 180, {10}));
  c.paths.push_back(kit_campath_line(1, 40, 0, 1, 0, -4, 180, {30}));
  begin(2, c);
  frame();  // the first moving frame: 200 each
  EXPECT_EQ(campath_get_position(0), 200);
  EXPECT_EQ(campath_get_position(1), 200);
  for (int f = 2; run->marker_dist[0] != 0; ++f) {
    ASSERT_LT(f, 20);
    frame();
    EXPECT_EQ(campath_get_position(0), 200 * f);
  }
  EXPECT_EQ(run->marker_dist[1], 0);
  EXPECT_GE(campath_get_position(1), 2800);
  // The camera shows path player 0's pose on both screens.
  pose p0, p8;
  gfx_get_camera_pose(&p0, camera_id{0});
  gfx_get_camera_pose(&p8, camera_id{8});
  EXPECT_FLOAT_EQ(p0.pos.z, run->views[0].path_pose.pos.z);
  EXPECT_FLOAT_EQ(p8.pos.z, p0.pos.z);
  // The area state follows the next marker: path 0's marker carries byte 7 = 0.
  EXPECT_EQ(campath_path_id(), 0);
  EXPECT_EQ(campath_marker_index(), 0);
  EXPECT_EQ(campath_arrived(), 1);
}

TEST_F(StageFrame, BothHoldAtAMarkerUntilTheAreaMayAdvance) {
  begin();
  actor_area_block();
  while (run->marker_dist[0] != 0) frame();
  const int32_t at = campath_get_position(0), at1 = campath_get_position(1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(), 0);
  EXPECT_EQ(campath_get_position(0), at);
  EXPECT_EQ(campath_get_position(1), at1);
  EXPECT_EQ(run->phase_hold, 5);
  EXPECT_EQ(run->phase_move, 0);
  actor_area_force_next();
  frame();
  EXPECT_EQ(campath_get_position(0), at + 200);
  frame();  // heading for the next marker
  EXPECT_EQ(run->phase_hold, 0);
  EXPECT_EQ(run->phase_move, 2);
}

TEST_F(StageFrame, FadeFreezeAndOneFrameHooks) {
  begin();
  run->fade = 250;
  frame();
  EXPECT_EQ(run->fade, 225);
  campath_freeze();
  const int32_t at = campath_get_position(0);
  frame();
  EXPECT_EQ(campath_get_position(0), at);
  EXPECT_EQ(run->fade, 200);  // the fade runs while frozen
  campath_unfreeze();
  static int calls = 0;
  campath_set_hook(0, [](pose *p) {
    ++calls;
    p->pos.y += 10;
  });
  campath_set_fx_hook(0, [](pose *p) { p->rot.z += 0.5f; });
  frame();
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(cam.pos.y, run->views[0].path_pose.pos.y + 10, 1e-4);
  EXPECT_NEAR(cam.rot.z, run->views[0].path_pose.rot.z + 0.5f, 1e-4);
  EXPECT_EQ(run->views[0].hook, nullptr);
  EXPECT_EQ(run->views[0].fx_hook, nullptr);
  frame();
  gfx_get_camera_pose(&cam, camera_id{0});
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(cam.pos.y, run->views[0].path_pose.pos.y, 1e-4);
}

TEST_F(StageFrame, ThePathsEndClearsTheStage) {
  begin();
  int frames = 0, r = 0;
  while ((r = frame()) == 0 && frames < 1000) ++frames;
  EXPECT_EQ(r, 1);
  EXPECT_EQ(frames + 1, kit_campath_route_paths * kit_campath_route_keys / 2);
  EXPECT_EQ(run->stage_end, 1);
  EXPECT_EQ(run->stage_cleared, 1);
}

TEST_F(StageFrame, TheTimeLimitEndsItUnclearedButCountsUpInEventMode) {
  begin();
  run->time_left = 3;
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(run->stage_clock, 3);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(run->stage_end, 1);
  EXPECT_EQ(run->stage_cleared, 0);

  begin();
  cfg_get_game_options()[kOptEventMode] = 1;
  run->time_left = 0;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(), 0);
  EXPECT_EQ(run->time_left, 10);
  // A hidden HUD blocks the clock.
  run->hud_hidden = 1;
  frame();
  EXPECT_EQ(run->time_left, 10);
  cfg_get_game_options()[kOptEventMode] = 0;
}

TEST_F(StageFrame, TheFinalCountdownRunsOnlyTowardPath20) {
  kit_campath c = kit_stage_campath(7, false);
  begin(7, c);
  boss_last_stage_mode_set(2);
  run->final_countdown = 47;
  frame();
  EXPECT_EQ(run->final_countdown, 47);  // heading for path 0's marker
  campath_start(0, 20, 0);
  fx_calls_clear();
  frame();
  EXPECT_EQ(run->final_countdown, 46);
  frame();
  EXPECT_EQ(run->final_countdown, 45);
  EXPECT_GE(fx_count("final_countdown"), 1);
  run->final_countdown = 0;
  sound_record_clear();
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(run->timeout_end, 1);
  EXPECT_EQ(run->stage_cleared, 1);
  EXPECT_EQ(game_run_finished(), 1);
  EXPECT_EQ(run->hud_hidden, 1);
  EXPECT_EQ(campath_player(0)->path, 22);
  const std::vector<sound_call> &calls = sound_record_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), sound_call{"PlayBgm", -2, 0, 0}), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), sound_call{"PlayAudioSub", 282, 0, 0}), calls.end());
  boss_last_stage_mode_set(0);
}

TEST_F(StageFrame, AllSlotsIdleEndsWith3) {
  begin();
  player_set_count_playing(0);
  EXPECT_EQ(frame(), 3);
}

}  // namespace
