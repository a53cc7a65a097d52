// The C runtime's random function as the original runtime gives it: a linear congruential
// generator (x <- x * 214013 + 2531011) returning bits 16..30, so 0..32767, with the same
// sequence on every host (glibc's rand has another range and sequence).
#pragma once
#include <cstdint>

#define CRT_RAND_MAX 32767

// Seeds the calling thread's generator; a thread that never seeds starts from seed 1.
void crt_srand(uint32_t seed);
// The next value, 0..CRT_RAND_MAX. Each thread has its own state, as in the original runtime.
int crt_rand();
