// Named semaphores: shared names, refusals, time-outs, and a stress run that would hang on a lost
// wake-up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/sema.h"

namespace {
TEST(NamedSema, TwoCreatorsOfOneNameShareOneCount) {
  named_sema *a = sema_create(1, 1, "TEST SHARED", nullptr);
  named_sema *b = sema_create(1, 1, "TEST SHARED", nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(sema_wait(a, 0), 0u);
  EXPECT_EQ(sema_wait(b, 0), kWaitTimeout);
  EXPECT_EQ(sema_release(a, 1, nullptr), 1);
  EXPECT_EQ(sema_wait(b, 0), 0u);
  sema_release(b, 1, nullptr);
  sema_destroy(a);
  sema_destroy(b);
}

TEST(NamedSema, ReleaseAboveTheMaximumFailsAndKeepsTheCount) {
  named_sema *s = sema_create(1, 1, nullptr, nullptr);
  int32_t prev = -1;
  EXPECT_EQ(sema_release(s, 1, &prev), 0);
  EXPECT_EQ(prev, 1);
  EXPECT_EQ(sema_last_error(), kErrorInvalidParameter);
  EXPECT_EQ(sema_wait(s, 0), 0u);
  EXPECT_EQ(sema_wait(s, 0), kWaitTimeout);
  sema_destroy(s);
}

TEST(NamedSema, RefusesBadArguments) {
  struct { int32_t initial, maximum; size_t name_len; } cases[] = {
      {0, 0, 4}, {2, 1, 4}, {-1, 1, 4}, {1, 1, 129},
  };
  for (auto &c : cases) {
    std::string name(c.name_len, 'n');
    EXPECT_EQ(sema_create(c.initial, c.maximum, name.c_str(), nullptr), nullptr);
    EXPECT_EQ(sema_last_error(), kErrorInvalidParameter);
  }
  named_sema *ok = sema_create(1, 1, std::string(128, 'n').c_str(), nullptr);
  EXPECT_NE(ok, nullptr);
  sema_destroy(ok);
}

TEST(NamedSema, NullRecordIsHarmless) {
  EXPECT_EQ(sema_wait(nullptr, kWaitInfinite), 0u);
  EXPECT_EQ(sema_release(nullptr, 1, nullptr), 0);
  sema_destroy(nullptr);
}

TEST(NamedSema, CallerRecordIsNotFreed) {
  named_sema rec{};
  ASSERT_EQ(sema_create(1, 1, "TEST RECORD", &rec), &rec);
  EXPECT_EQ(rec.allocated_here, 0);
  sema_destroy(&rec);
}

TEST(NamedSema, ManyThreadsContendingWithInfiniteWaitsAllFinish) {
  named_sema *s = sema_create(1, 1, "TEST STRESS", nullptr);
  int counter = 0;  // guarded by the semaphore
  constexpr int kThreads = 16, kRounds = 2000;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(sema_wait(s, kWaitInfinite), 0u);
        ++counter;
        sema_release_yield(s, 1, nullptr);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
  sema_destroy(s);
}
}  // namespace
