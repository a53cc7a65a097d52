// Frame pacing on an injected clock: the budget sequence, late frames, overshoot and the counter;
// and on the fast clock, where only the pacing thread's waits move the time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/frame_timing.h"
#include "platform/os/clock.h"

namespace {
struct fake_clock {
  int64_t ticks = 0;  // 10 MHz
  int64_t sleep_cost = 0;  // extra ticks each sleep takes beyond what was asked
};
int64_t fake_now(void *u) { return static_cast<fake_clock *>(u)->ticks; }
void fake_sleep(void *u, uint32_t ms) {
  auto *c = static_cast<fake_clock *>(u);
  c->ticks += static_cast<int64_t>(ms) * 10000 + (ms == 0 ? 1000 : 0) + c->sleep_cost;
}

class Pacing : public ::testing::Test {
 protected:
  fake_clock clock;
  os_clock_source src{fake_now, fake_sleep, &clock};
  void SetUp() override {
    os_clock_inject(&src);
    frame_timing_reset();
  }
  void TearDown() override { os_clock_inject(nullptr); }
  // One frame whose work takes work_ms; returns the frame's length in ticks.
  int64_t frame(int work_ms) {
    frame_start();
    frame_start_ms();
    int64_t t0 = clock.ticks;
    clock.ticks += static_cast<int64_t>(work_ms) * 10000;
    frame_wait_pace();
    return clock.ticks - t0;
  }
};

TEST_F(Pacing, BudgetRunsThirtyThreeWithAnExtraMillisecondEveryThirdFrame) {
  std::vector<int> budgets;
  for (int i = 0; i < 7; ++i) {
    frame(5);
    budgets.push_back(frame_last_budget_ms());
  }
  EXPECT_EQ(budgets, (std::vector<int>{33, 33, 33, 34, 33, 33, 34}));
}

TEST_F(Pacing, LightLoadFramesLastOneThirtiethOfASecondOnAverage) {
  int64_t start = clock.ticks;
  for (int i = 0; i < 300; ++i) frame(4);
  double seconds = static_cast<double>(clock.ticks - start) / 1e7;
  EXPECT_NEAR(300 / seconds, 30.0, 0.2);
  EXPECT_EQ(frame_get_count(), 300u);
}

TEST_F(Pacing, LateFrameDoesNotSleepAndCarriesNoOvershoot) {
  int64_t len = frame(50);
  EXPECT_EQ(len, 50 * 10000);
  EXPECT_EQ(frame_get_count(), 1u);
  // The next light frame is a full period again: nothing was carried.
  int64_t next = frame(1);
  EXPECT_NEAR(static_cast<double>(next), 333333.0, 20000.0);
}

TEST_F(Pacing, CounterWrapsFromFFFFFFFEToZero) {
  frame_set_count(0xFFFFFFFDu);
  frame(1);
  EXPECT_EQ(frame_get_count(), 0xFFFFFFFEu);
  frame(1);
  EXPECT_EQ(frame_get_count(), 0u);
}

// Under the fast clock a sleeping worker waits for the paced frames to move the clock past its
// wake time: 30 frames (one second of the clock) see a 100 ms sleeper wake about ten times, and
// its sleeps add nothing to the frames' time.
TEST(FastClock, SleepersFollowThePacedFramesAndDoNotMoveTheClock) {
  os_clock_set_fast(true);
  frame_timing_reset();
  std::atomic<bool> stop{false};
  std::atomic<int> wakes{0};
  std::atomic<bool> running{false};
  frame_start();  // this thread paces, so it drives the clock
  std::thread sleeper([&] {
    running = true;
    while (!stop.load()) {
      os_sleep_ms(100);
      wakes.fetch_add(1);
    }
  });
  while (!running.load()) os_sleep_real_ms(1);
  os_sleep_real_ms(5);  // the sleeper is in its first sleep
  const uint32_t t0 = os_ms();
  for (int i = 0; i < 30; ++i) {
    frame_start();
    frame_start_ms();
    os_sleep_real_ms(2);  // the frame's work, in which a woken sleeper runs
    frame_wait_pace();
  }
  const uint32_t took = os_ms() - t0;
  const int woke = wakes.load();
  stop = true;
  frame_start();
  os_sleep_ms(200);  // moves the clock past the sleeper's last wake time
  sleeper.join();
  os_clock_set_fast(false);
  EXPECT_GE(took, 990u);
  EXPECT_LT(took, 1100u);
  EXPECT_GE(woke, 8);
  EXPECT_LE(woke, 12);
}
// The fast clock leaves the device clock alone: a paced sleep moves the game's milliseconds at once,
// the device clock only by the real time that passed, and a device sleep waits in real time (so a
// board's reply timeout is not spent before the board could answer).
TEST(FastClock, TheDeviceClockKeepsRealTime) {
  os_clock_set_fast(true);
  const uint32_t g0 = os_ms(), d0 = os_device_ms();
  os_sleep_ms(100000);
  const uint32_t game = os_ms() - g0, device = os_device_ms() - d0;
  os_device_sleep_ms(20);
  const uint32_t slept = os_device_ms() - d0;
  os_clock_set_fast(false);
  EXPECT_GE(game, 100000u);
  EXPECT_LT(device, 100000u);
  EXPECT_GE(slept, 20u);
}
}  // namespace
