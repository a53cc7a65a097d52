// Heap and resident-size queries over glibc's allocator statistics and getrusage.
#include "platform/os/memory.h"

#include <malloc.h>
#include <sys/resource.h>

uint64_t os_heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
}

uint64_t os_peak_rss_kb(bool children) {
  struct rusage u {};
  if (getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u) != 0) return 0;
  return static_cast<uint64_t>(u.ru_maxrss);
}
