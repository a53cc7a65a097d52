// The platform library: event words across threads, time-outs under the real and an injected
// clock, mutexes, threads and non-volatile memory files.
#include "platform/zvk/zvk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/settings.h"

namespace {

zvk_time after_ms(int ms) {
  zvk_time t;
  zvk_time_get(&t);
  const uint64_t us = uint64_t(t.usec) + uint64_t(ms) * 1000;
  t.sec += uint32_t(us / 1000000);
  t.usec = uint32_t(us % 1000000);
  return t;
}

TEST(ZvkEvent, HandsBackMaskedBitsAndKeepsTheOthersPending) {
  zvk_event *ev = zvk_event_new();
  ASSERT_NE(ev, nullptr);
  zvk_event_signal(ev, 0x11);
  uint32_t bits = 0;
  EXPECT_EQ(zvk_event_timedwait(ev, &bits, 0x01, nullptr), 0);
  EXPECT_EQ(bits, 0x01u);
  const zvk_time soon = after_ms(20);
  EXPECT_EQ(zvk_event_timedwait(ev, &bits, 0x01, &soon), -1);  // only 0x10 is pending
  EXPECT_EQ(zvk_event_timedwait(ev, &bits, 0xf0, nullptr), 0);
  EXPECT_EQ(bits, 0x10u);
  zvk_event_dispose(ev);
}

TEST(ZvkEvent, WakesAWaiterOnAnotherThread) {
  zvk_event *ev = zvk_event_new();
  std::atomic<uint32_t> got{0};
  std::thread waiter([&] {
    uint32_t bits = 0;
    const zvk_time limit = after_ms(10000);
    if (zvk_event_timedwait(ev, &bits, 0x4, &limit) == 0) got.store(bits);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  zvk_event_signal(ev, 0x2);  // outside the mask: stays asleep
  zvk_event_signal(ev, 0x4);
  waiter.join();
  EXPECT_EQ(got.load(), 0x4u);
  uint32_t bits = 0;
  EXPECT_EQ(zvk_event_timedwait(ev, &bits, 0x2, nullptr), 0);
  zvk_event_dispose(ev);
}

std::atomic<uint32_t> g_fake_sec{5000};
void fake_now(void *, zvk_time *out) { *out = {g_fake_sec.load(), 0}; }

TEST(ZvkEvent, DeadlinesFollowAnInjectedClock) {
  zvk_time_inject(fake_now, nullptr);
  zvk_event *ev = zvk_event_new();
  std::atomic<int> rc{1};
  std::thread waiter([&] {
    uint32_t bits;
    const zvk_time deadline{5060, 0};  // a minute of injected time
    rc.store(zvk_event_timedwait(ev, &bits, 1, &deadline));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(rc.load(), 1);  // still waiting
  g_fake_sec.store(5061);
  waiter.join();
  EXPECT_EQ(rc.load(), -1);
  zvk_time_inject(nullptr, nullptr);
  zvk_time now;
  zvk_time_get(&now);
  EXPECT_GT(now.sec, 1700000000u);  // the wall clock again
  zvk_event_dispose(ev);
}

struct shared_count {
  zvk_mutex *m;
  int value;
  std::atomic<int> done;
};

void add_many(void *arg) {
  auto *s = static_cast<shared_count *>(arg);
  for (int i = 0; i < 10000; i++) {
    zvk_mutex_lock(s->m);
    s->value++;
    zvk_mutex_unlock(s->m);
  }
  s->done.fetch_add(1, std::memory_order_release);
}

TEST(ZvkThread, ThreadsUnderOneMutexLoseNoUpdate) {
  shared_count s{zvk_mutex_new(), 0, {0}};
  ASSERT_NE(s.m, nullptr);
  for (int i = 0; i < 4; i++) ASSERT_EQ(zvk_thread_create(add_many, &s), 0);
  while (s.done.load(std::memory_order_acquire) < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  zvk_mutex_lock(s.m);
  EXPECT_EQ(s.value, 40000);
  zvk_mutex_unlock(s.m);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the threads leave
  zvk_mutex_dispose(s.m);
  EXPECT_EQ(zvk_thread_create(nullptr, nullptr), -1);
}

TEST(ZvkNvram, CopiesAreFilesThatReadBackWhole) {
  uint8_t blank[16];
  std::memset(blank, 0xAA, sizeof blank);
  EXPECT_EQ(zvk_nvram_read(blank, 16, 0, 77), 16);  // never written: zero bytes
  for (uint8_t b : blank) EXPECT_EQ(b, 0);
  const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(zvk_nvram_write(data, 16, 1, 77), 16);
  uint8_t back[16];
  EXPECT_EQ(zvk_nvram_read(back, 16, 1, 77), 16);
  EXPECT_EQ(std::memcmp(back, data, 16), 0);
  EXPECT_EQ(zvk_nvram_read(back, 16, 0, 77), 16);  // copy 0 untouched
  EXPECT_EQ(back[0], 0);
  uint8_t longer[32];
  EXPECT_EQ(zvk_nvram_read(longer, 32, 1, 77), 16);  // a shorter copy reads short
  const std::string dir = os_state_dir() + "/nvram";
  EXPECT_TRUE(std::filesystem::exists(dir + "/area77_copy1.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/area77_copy1.bin.new"));
  EXPECT_EQ(zvk_nvram_write(data, 16, -1, 77), -1);
}

TEST(ZvkAlloc, CountsBlocks) {
  zvk_stats a, b;
  zvk_util_stats(&a);
  void *p = zvk_stdc_malloc(10);
  zvk_stdc_free(p);
  zvk_stdc_free(nullptr);
  zvk_util_assertion_failed("zvk_test", 1, "reported");
  zvk_util_stats(&b);
  EXPECT_EQ(b.allocs - a.allocs, 1u);
  EXPECT_EQ(b.frees - a.frees, 1u);
  EXPECT_EQ(b.assertions - a.assertions, 1u);
}

TEST(ZvkSocket, ResolvesDottedQuadsAndNames) {
  uint8_t addr[4];
  ASSERT_EQ(zvk_socket_resolve("10.1.2.3", addr), 0);
  EXPECT_EQ(addr[0], 10);
  EXPECT_EQ(addr[3], 3);
  ASSERT_EQ(zvk_socket_resolve("localhost", addr), 0);
  EXPECT_EQ(addr[0], 127);
  EXPECT_EQ(zvk_socket_resolve("no-such-host.invalid", addr), -1);
}

}  // namespace
