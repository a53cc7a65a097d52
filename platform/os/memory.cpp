// Heap and resident-size queries over the allocator's statistics and getrusage. Under a sanitizer
// the sanitizer's allocator serves every block, so its count is the heap in use.
#include "platform/os/memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count (its interface header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define HB_SANITIZER_HEAP 1
#endif

uint64_t os_heap_in_use() {
#ifdef HB_SANITIZER_HEAP
  return static_cast<uint64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
#endif
}

uint64_t os_peak_rss_kb(bool children) {
  struct rusage u {};
  if (getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u) != 0) return 0;
  return static_cast<uint64_t>(u.ru_maxrss);
}
