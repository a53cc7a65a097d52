// CPUID through the compiler's x86 helpers; other hosts report none.
#include "platform/crt/cpuid.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

bool crt_cpuid(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
  if (__get_cpuid_max(0, nullptr) == 0) return false;  // no CPUID at all (the EFLAGS ID test)
  unsigned a, b, c, d;
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  return false;
#endif
}
