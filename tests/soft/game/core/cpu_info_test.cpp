// Processor identification from CPUID answers.
#include "core/cpu_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A scripted processor: vendor "GenuineTest", leaf 1 with all standard flags of interest, and
// extended leaves up to a chosen maximum.
uint32_t g_max_ext;
uint32_t g_ext1_edx;
bool g_has_cpuid;

bool fake_cpuid(uint32_t leaf, uint32_t r[4]) {
  r[0] = r[1] = r[2] = r[3] = 0;
  if (!g_has_cpuid) return false;
  auto words = [](const char *s, uint32_t *w, int n) { std::memcpy(w, s, 4 * n); };
  switch (leaf) {
    case 0: {
      r[0] = 1;
      uint32_t v[3];
      words("GenuineTest!", v, 3);
      r[1] = v[0], r[3] = v[1], r[2] = v[2];
      break;
    }
    case 1:
      r[0] = (2u << 12) | (6u << 8) | (8u << 4) | 3u;
      r[3] = (1u << 0) | (1u << 4) | (1u << 5) | (1u << 15) | (1u << 23) | (1u << 25);
      break;
    case 0x80000000u:
      r[0] = g_max_ext;
      break;
    case 0x80000001u:
      r[3] = g_ext1_edx;
      break;
    case 0x80000002u:
    case 0x80000003u:
    case 0x80000004u: {
      static const char brand[49] = "Test Processor 3000 at 1 GHz, brand of 48 chars";
      std::memcpy(r, brand + 16 * (leaf - 0x80000002u), 16);
      break;
    }
  }
  return true;
}

TEST(CpuInfo, FieldsAndFeatureBitsFromTheLeaves) {
  g_has_cpuid = true;
  g_max_ext = 0x80000004u;
  g_ext1_edx = (1u << 22) | (1u << 31);
  cpu_identify_with(fake_cpuid);
  EXPECT_STREQ(cpu_get_vendor(), "GenuineTest!");
  EXPECT_STREQ(cpu_get_brand(), "Test Processor 3000 at 1 GHz, brand of 48 chars");
  int type, family, model, stepping, reserved = 7;
  uint32_t features;
  cpu_get_info(&type, &family, &model, &stepping, &reserved, &features);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(family, 6);
  EXPECT_EQ(model, 8);
  EXPECT_EQ(stepping, 3);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(features, 0x1u | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80);
  cpu_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(CpuInfo, ExtendedLeafDecidesSseIntegerAndBrand) {
  g_has_cpuid = true;
  g_max_ext = 0x80000001u;  // leaf 0x80000001 without bit 22, no brand leaves
  g_ext1_edx = 1u << 30;
  cpu_identify_with(fake_cpuid);
  uint32_t features;
  cpu_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, &features);
  EXPECT_EQ(features & (CPU_FEATURE_SSE_INT | CPU_FEATURE_SSE_FP | CPU_FEATURE_3DNOW_EXT),
            CPU_FEATURE_SSE_FP | CPU_FEATURE_3DNOW_EXT);
  EXPECT_STREQ(cpu_get_brand(), "");
  g_max_ext = 0;  // no extended leaves: SSE integer follows leaf 1
  cpu_identify_with(fake_cpuid);
  cpu_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, &features);
  EXPECT_TRUE(features & CPU_FEATURE_SSE_INT);
}

TEST(CpuInfo, WithoutCpuidEverythingStaysZero) {
  g_has_cpuid = false;
  cpu_identify_with(fake_cpuid);
  int family = 9;
  uint32_t features = 9;
  cpu_get_info(nullptr, &family, nullptr, nullptr, nullptr, &features);
  EXPECT_EQ(family, 0);
  EXPECT_EQ(features, 0u);
  EXPECT_STREQ(cpu_get_vendor(), "");
  EXPECT_EQ(cpu_get_info_record().has_cpuid, 0);
}

TEST(CpuInfo, ThisProcessorReportsSseOnX86_64) {
  cpu_identify();
#if defined(__x86_64__)
  uint32_t features;
  cpu_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, &features);
  EXPECT_TRUE(features & CPU_FEATURE_SSE_FP);
  EXPECT_EQ(std::strlen(cpu_get_vendor()), 12u);
#endif
}

}  // namespace
