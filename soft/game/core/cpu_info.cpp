// Processor identification through CPUID.
#include "core/cpu_info.h"

#include <cstring>

#include "platform/crt/cpuid.h"

namespace {
cpu_info g_cpu;

int bit(uint32_t v, int n) { return static_cast<int>((v >> n) & 1); }

void put_words(char *out, uint32_t a, uint32_t b, uint32_t c) {
  std::memcpy(out, &a, 4);
  std::memcpy(out + 4, &b, 4);
  std::memcpy(out + 8, &c, 4);
}
}  // namespace

void cpu_identify() { cpu_identify_with(crt_cpuid); }

void cpu_identify_with(cpu_cpuid_fn cpuid) {
  g_cpu = {};
  uint32_t r[4];
  if (!cpuid(0, r)) return;
  g_cpu.has_cpuid = 1;
  g_cpu.max_leaf = r[0];
  put_words(g_cpu.vendor, r[1], r[3], r[2]);  // EBX, EDX, ECX
  if (g_cpu.max_leaf >= 1) {
    cpuid(1, r);
    g_cpu.type = static_cast<int>((r[0] >> 12) & 3);
    g_cpu.family = static_cast<int>((r[0] >> 8) & 15);
    g_cpu.model = static_cast<int>((r[0] >> 4) & 15);
    g_cpu.stepping = static_cast<int>(r[0] & 15);
    uint32_t d = r[3];
    g_cpu.fpu = bit(d, 0);
    g_cpu.tsc = bit(d, 4);
    g_cpu.msr = bit(d, 5);
    g_cpu.cmov = bit(d, 15);
    g_cpu.mmx = bit(d, 23);
    g_cpu.sse_fp = g_cpu.sse_int = bit(d, 25);
  }
  cpuid(0x80000000u, r);
  g_cpu.max_ext_leaf = r[0];
  if (g_cpu.max_ext_leaf >= 0x80000001u) {
    cpuid(0x80000001u, r);
    g_cpu.sse_int = bit(r[3], 22);
    g_cpu.amd_3dnow_ext = bit(r[3], 30);
    g_cpu.amd_3dnow = bit(r[3], 31);
  }
  if (g_cpu.max_ext_leaf >= 0x80000004u) {
    for (uint32_t k = 0; k < 3; k++) {
      cpuid(0x80000002u + k, r);
      std::memcpy(g_cpu.brand + 16 * k, r, 16);
    }
  }
}

const cpu_info &cpu_get_info_record() { return g_cpu; }
const char *cpu_get_vendor() { return g_cpu.vendor; }
const char *cpu_get_brand() { return g_cpu.brand; }

void cpu_get_info(int *type, int *family, int *model, int *stepping, int *reserved, uint32_t *features) {
  if (type) *type = g_cpu.type;
  if (family) *family = g_cpu.family;
  if (model) *model = g_cpu.model;
  if (stepping) *stepping = g_cpu.stepping;
  if (reserved) *reserved = 0;
  if (features) {
    const cpu_info &c = g_cpu;
    *features = (c.fpu ? CPU_FEATURE_FPU : 0) | (c.tsc ? CPU_FEATURE_TSC : 0) | (c.msr ? CPU_FEATURE_MSR : 0) |
                (c.cmov ? CPU_FEATURE_CMOV : 0) | (c.mmx ? CPU_FEATURE_MMX : 0) |
                (c.sse_int ? CPU_FEATURE_SSE_INT : 0) | (c.sse_fp ? CPU_FEATURE_SSE_FP : 0) |
                (c.amd_3dnow ? CPU_FEATURE_3DNOW : 0) | (c.amd_3dnow_ext ? CPU_FEATURE_3DNOW_EXT : 0);
  }
}
