// The worker-thread table: slots, start, finish and reap, reuse, capacity, concurrent registration.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_table.h"
#include "platform/os/clock.h"

namespace {
// Shared between the tests and their worker threads: the counting entries bump it and the tests
// poll it. SetUp puts it back to 0, so a test can compare it with an absolute number of runs.
std::atomic<int> g_ran{0};

// Counts before marking, so a test that sees the count may still be ahead of the mark. That gap is
// why tests sleep a little between wait_for_runs and thread_reap.
int finishing_entry(worker_thread *w) {
  g_ran.fetch_add(1);
  thread_mark_finished(w);
  return 0;
}
// Returns without thread_mark_finished, so its record stays live although the function is over.
int silent_entry(worker_thread *) {
  g_ran.fetch_add(1);
  return 0;
}

// Gives up silently after 2000 polls of 1 ms; callers that care about the count check it
// afterwards.
void wait_for_runs(int n) {
  for (int i = 0; i < 2000 && g_ran.load() < n; ++i) os_sleep_real_ms(1);
}

class ThreadTable : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_table_reset_for_tests();
    g_ran = 0;
  }
  void TearDown() override {
    // Lets threads that are still ending drop out before the table is reset. The bound of 200
    // rounds keeps an unmarked record from hanging the fixture.
    for (int i = 0; i < 200 && thread_live_count() > 0; ++i) {
      thread_reap();
      os_sleep_real_ms(1);
    }
    thread_table_reset_for_tests();
  }
};

TEST_F(ThreadTable, FirstFourRegistrationsTakeSlotsZeroToThree) {
  for (int i = 0; i < 4; ++i) {
    worker_thread *w = thread_create(finishing_entry, "T", 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->slot_index, i);
  }
  thread_start_all();
  wait_for_runs(4);
}

TEST_F(ThreadTable, CreatingDoesNotRunAndStartDoes) {
  worker_thread *w = thread_create(finishing_entry, "T", 3);
  // Time for a thread that wrongly ran at creation to show up in the count.
  os_sleep_real_ms(20);
  EXPECT_EQ(g_ran.load(), 0);
  w->start();
  wait_for_runs(1);
  EXPECT_EQ(g_ran.load(), 1);
}

TEST_F(ThreadTable, OnlyThreadsThatMarkThemselvesFinishedAreReaped) {
  thread_create(finishing_entry, "F", 3)->start();
  thread_create(silent_entry, "S", 3)->start();
  wait_for_runs(2);
  os_sleep_real_ms(20);
  thread_reap();
  EXPECT_EQ(thread_live_count(), 1u);
  EXPECT_EQ(thread_slot(0), nullptr);
  ASSERT_NE(thread_slot(1), nullptr);
  thread_mark_finished(thread_slot(1));  // let the fixture clean up
}

TEST_F(ThreadTable, AReusedSlotStartsAgain) {
  for (int round = 1; round <= 3; ++round) {
    worker_thread *w = thread_create(finishing_entry, "FILE READ", 4);
    ASSERT_NE(w, nullptr);
    w->start();
    // The count is not cleared between rounds, so it equals the round number.
    wait_for_runs(round);
    ASSERT_EQ(g_ran.load(), round);
    os_sleep_real_ms(5);
    thread_reap();
  }
}

TEST_F(ThreadTable, LongNamesAreCutTo63Characters) {
  std::string name(80, 'N');
  worker_thread *w = thread_create(finishing_entry, name.c_str(), 3);
  EXPECT_EQ(std::string(w->name), std::string(63, 'N'));
  // This thread is not started, so the test marks it itself for TearDown to reap.
  thread_mark_finished(w);
}

TEST_F(ThreadTable, At199LiveThreadsTheNextCreationFails) {
  for (int i = 0; i < 199; ++i) ASSERT_NE(thread_create(finishing_entry, "T", 3), nullptr) << i;
  EXPECT_EQ(thread_create(finishing_entry, "T", 3), nullptr);
  for (int i = 0; i < 200; ++i)
    if (worker_thread *w = thread_slot(i)) thread_mark_finished(w);
  thread_reap();
  EXPECT_EQ(thread_live_count(), 0u);
  EXPECT_NE(thread_create(finishing_entry, "T", 3), nullptr);
}

TEST_F(ThreadTable, ConcurrentRegistrationNeverSharesASlot) {
  // 8 x 20 = 160 creations stay below the limit of 199, so all must succeed even if nothing is
  // reaped in between.
  constexpr int kThreads = 8, kEach = 20;
  std::vector<std::thread> ts;
  std::atomic<int> made{0};
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        worker_thread *w = thread_create(finishing_entry, "C", 3);
        if (!w) continue;
        made.fetch_add(1);
        w->start();
        thread_reap();
      }
    });
  for (auto &t : ts) t.join();
  wait_for_runs(made.load());
  EXPECT_EQ(g_ran.load(), made.load());
  EXPECT_EQ(made.load(), kThreads * kEach);
}

TEST_F(ThreadTable, WaitAllGivesUpOnStragglersAfterItsDeadline) {
  // Static, so the captureless lambda can read it and still convert to a plain entry function.
  static std::atomic<bool> release;
  release = false;
  thread_create([](worker_thread *w) {
    while (!release.load()) os_sleep_real_ms(5);
    thread_mark_finished(w);
    return 0;
  }, "STRAGGLER", 3)->start();
  const uint32_t t0 = os_ms();
  EXPECT_EQ(thread_wait_all(), 1);
  const uint32_t took = os_ms() - t0;
  release = true;
  // The full 1500 ms deadline, then no more than a few polls past it.
  EXPECT_GE(took, 1500u);
  EXPECT_LT(took, 2500u);
}

TEST_F(ThreadTable, WaitAllReturnsOnceTheLastThreadFinishes) {
  thread_create([](worker_thread *w) {
    os_sleep_real_ms(200);
    thread_mark_finished(w);
    return 0;
  }, "LATE", 3)->start();
  const uint32_t t0 = os_ms();
  EXPECT_EQ(thread_wait_all(), 0);
  const uint32_t took = os_ms() - t0;
  // 50 ms of slack below the sleep, because the thread may begin sleeping before t0 is read.
  EXPECT_GE(took, 150u);
  EXPECT_LT(took, 1400u);  // well before the deadline
}
}  // namespace
