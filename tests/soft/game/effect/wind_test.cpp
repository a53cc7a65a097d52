// The wind: the base wind scaled per axis by 0.6..1.2 from the C runtime generator, so a seeded
// thread gives the same gusts on every host.
#include <gtest/gtest.h>

#include "effect/fx.h"
#include "platform/crt/rand.h"

namespace {

float factor(int r) { return static_cast<float>(r % 32767) * (1.0f / 32767.0f) * 0.6f + 0.6f; }

TEST(Wind, EachAxisTakesTheNextRuntimeValues) {
  // The runtime's first values from seed 1: x = x * 214013 + 2531011, bits 16..30.
  uint32_t x = 1;
  int expect[6];
  for (int &e : expect) {
    x = x * 214013u + 2531011u;
    e = static_cast<int>((x >> 16) & 0x7FFF);
  }
  ASSERT_EQ(expect[0], 41);  // the well-known first value
  crt_srand(1);
  const vec3 base{10.0f, -2.0f, 0.5f};
  fx_set_base_wind(&base);
  vec3 w{};
  for (int step = 0; step < 2; ++step) {
    fx_wind_step();
    fx_get_wind(&w);
    EXPECT_FLOAT_EQ(w.x, 10.0f * factor(expect[3 * step]));
    EXPECT_FLOAT_EQ(w.y, -2.0f * factor(expect[3 * step + 1]));
    EXPECT_FLOAT_EQ(w.z, 0.5f * factor(expect[3 * step + 2]));
  }
}

}  // namespace
