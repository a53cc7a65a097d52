// The processor identification instruction, as the original compiler's intrinsic offered it.
#pragma once
#include <cstdint>

// Runs CPUID for `leaf` (sub-leaf 0) into regs: EAX, EBX, ECX, EDX. false (regs zero) when the
// processor has no CPUID or the build is not for x86.
bool crt_cpuid(uint32_t leaf, uint32_t regs[4]);
