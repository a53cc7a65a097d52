// CPUID: present on x86 hosts, with a vendor in leaf 0.
#include "platform/crt/cpuid.h"

#include <gtest/gtest.h>

TEST(CrtCpuid, Leaf0NamesTheHighestLeafOnX86) {
  uint32_t r[4];
#if defined(__x86_64__)
  ASSERT_TRUE(crt_cpuid(0, r));
  EXPECT_GE(r[0], 1u);
  crt_cpuid(1, r);
  EXPECT_TRUE(r[3] & (1u << 25));  // every x86-64 processor has SSE
#else
  EXPECT_FALSE(crt_cpuid(0, r));
#endif
}
