// GAMEMAIN: phase 0 waits for the display stage, then results toggle or restart the mode.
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
}  // namespace
