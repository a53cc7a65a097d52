// The runtime random function: range, sequence and per-thread state.
#include "platform/crt/rand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CrtRand, SeedOneGivesTheRuntimesKnownSequence) {
  crt_srand(1);
  const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int w : want) EXPECT_EQ(crt_rand(), w);
}

TEST(CrtRand, SameSeedSameSequenceAndEveryValueInRange) {
  crt_srand(12345);
  std::vector<int> a;
  int lo = CRT_RAND_MAX, hi = 0;
  for (int i = 0; i < 100000; i++) {
    a.push_back(crt_rand());
    lo = std::min(lo, a.back());
    hi = std::max(hi, a.back());
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, CRT_RAND_MAX);
  crt_srand(12345);
  for (int v : a) ASSERT_EQ(crt_rand(), v);
}

TEST(CrtRand, ANewThreadStartsFromSeedOneWhateverOthersDid) {
  crt_srand(99);
  crt_rand();
  int first = -1;
  std::thread t([&] { first = crt_rand(); });
  t.join();
  EXPECT_EQ(first, 41);
}

}  // namespace
