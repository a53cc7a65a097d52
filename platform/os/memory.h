// The process's memory as the host reports it: heap in use and peak resident size.
#pragma once
#include <cstdint>

// Bytes of the C heap in use (small blocks and mapped ones); 0 when the host cannot tell. Any thread.
uint64_t os_heap_in_use();
// The peak resident set of this process (self) or of its waited-for children, in kilobytes.
uint64_t os_peak_rss_kb(bool children);
