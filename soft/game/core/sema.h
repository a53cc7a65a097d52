// Named counting semaphores. A name shared by two creators gives one shared count. Built on a
// mutex and condition variable so that no wake-up is lost.
#pragma once
#include <cstdint>

struct named_sema_shm;
struct named_sema {
  named_sema_shm *view;
  int32_t allocated_here;
};

constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;
constexpr int kErrorInvalidParameter = 87;

named_sema *sema_create(int32_t initial, int32_t maximum, const char *name, named_sema *record);
uint32_t sema_wait(named_sema *s, uint32_t timeout_ms);  // 0 taken, 258 timed out
int sema_release(named_sema *s, int32_t n, int32_t *previous);
int sema_release_yield(named_sema *s, int32_t n, int32_t *previous);
void sema_destroy(named_sema *s);
int sema_last_error();
int sema_named_count();  // named blocks alive (traces); any thread  // the calling thread's last error (87 for refused arguments)
