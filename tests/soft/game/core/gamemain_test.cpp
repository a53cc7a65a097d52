// GAMEMAIN: phase 0 waits for the display stage, then results toggle or restart the mode. DISP:
// a close before its running step ends it.
#include <gtest/gtest.h>

#include "core/main_loop.h"
#include "core/task.h"
#include "core/thread_table.h"

namespace {
int32_t g_next = 0;
int g_test_calls = 0, g_game_calls = 0;
int32_t fake_test(task_node *) {
  ++g_test_calls;
  return g_next;
}
int32_t fake_game(task_node *) {
  ++g_game_calls;
  return g_next;
}

class GameMain : public ::testing::Test {
 protected:
  task_node node{};
  void SetUp() override {
    sys_reset_for_tests();
    sys_set_mode_runners(fake_test, fake_game);
    g_next = 0;
    g_test_calls = g_game_calls = 0;
    node = task_node{};
  }
  // Threads the mode start made (the location registration) end before the next case and exit.
  void TearDown() override {
    sys_request_exit();
    thread_wait_all();
    thread_join_all_done();
    sys_reset_for_tests();
  }
};

TEST_F(GameMain, WaitsForTheDisplayStageThenChoosesGameMode) {
  task_gamemain_step(&node);
  EXPECT_EQ(node.step2, 0);
  sys_set_display_stage(2);
  task_gamemain_step(&node);
  EXPECT_EQ(sys_get_mode(), 1);
  task_gamemain_step(&node);
  EXPECT_EQ(g_game_calls, 1);
}

TEST_F(GameMain, StartInTestModeFlagChoosesTestMode) {
  sys_set_start_in_test_mode();
  sys_set_display_stage(2);
  task_gamemain_step(&node);
  EXPECT_EQ(sys_get_mode(), 0);
}

TEST_F(GameMain, MinusOneTogglesAndMinusTwoRestartsTheMode) {
  sys_set_display_stage(2);
  task_gamemain_step(&node);
  node.step = 5;
  g_next = -1;
  task_gamemain_step(&node);  // game flow asks for the test mode
  EXPECT_EQ(sys_get_mode(), 0);
  EXPECT_EQ(node.step, 0);
  node.step = 3;
  g_next = -2;
  task_gamemain_step(&node);  // test mode restarts itself
  EXPECT_EQ(sys_get_mode(), 0);
  EXPECT_EQ(node.step, 0);
  g_next = -1;
  task_gamemain_step(&node);  // test mode returns to game mode
  EXPECT_EQ(sys_get_mode(), 1);
  EXPECT_EQ(g_test_calls, 2);
}
// The close may come in the frame where the renderer's start-up or the boot load has just ended
// (steps 1 and 3) as well as during them (0 and 2); no devices are made here.
TEST(DisplayTask, ACloseBeforeTheRunningStepEndsTheTask) {
  for (int32_t step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    sys_reset_for_tests();
    task_list_init();
    task_node *disp = task_register("DISP", task_disp_step, 0x2001);
    ASSERT_NE(disp, nullptr);
    disp->step = step;
    sys_request_exit();
    sys_should_stop();  // the end of the frame the close came in: the next one closes
    task_disp_step(disp);
    EXPECT_EQ(disp->finished, 1);
  }
  task_list_init();
  sys_reset_for_tests();
}
}  // namespace
