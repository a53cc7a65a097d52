// Processor identification at boot: vendor, brand, family numbers and the feature bits by
// which the math library chooses its routine set.
#pragma once
#include <cstdint>

// Feature word bits of cpu_get_info.
constexpr uint32_t CPU_FEATURE_FPU = 0x1;
constexpr uint32_t CPU_FEATURE_TSC = 0x2;
constexpr uint32_t CPU_FEATURE_MSR = 0x4;
constexpr uint32_t CPU_FEATURE_CMOV = 0x8;
constexpr uint32_t CPU_FEATURE_MMX = 0x10;
constexpr uint32_t CPU_FEATURE_SSE_INT = 0x20;  // "SSEINT"
constexpr uint32_t CPU_FEATURE_SSE_FP = 0x40;   // "SSEFP"
constexpr uint32_t CPU_FEATURE_3DNOW = 0x80;
constexpr uint32_t CPU_FEATURE_3DNOW_EXT = 0x100;

struct cpu_info {
  int has_cpuid;
  uint32_t max_leaf;
  uint32_t max_ext_leaf;
  char vendor[13];
  char brand[49];
  int type, family, model, stepping;
  int fpu, tsc, msr, cmov, mmx, sse_fp, sse_int, amd_3dnow, amd_3dnow_ext;
};

// One CPUID query: false when the processor has no CPUID (regs then zero).
using cpu_cpuid_fn = bool (*)(uint32_t leaf, uint32_t regs[4]);

// Fills the processor information from this processor. Boot thread; zero until called.
void cpu_identify();
// The same from another source of CPUID answers (tests).
void cpu_identify_with(cpu_cpuid_fn cpuid);
const cpu_info &cpu_get_info_record();
const char *cpu_get_vendor();
const char *cpu_get_brand();
// Each out pointer may be null; *reserved is always 0; *features holds CPU_FEATURE_* bits.
void cpu_get_info(int *type, int *family, int *model, int *stepping, int *reserved, uint32_t *features);
