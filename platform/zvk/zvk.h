// The maker's platform library under the online client, over POSIX: memory, wall time, event
// words, mutexes, threads, non-volatile memory areas, TCP sockets and assertion reports.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(ZVK_BUILD)
#define ZVK_API __attribute__((visibility("default")))
#else
#define ZVK_API
#endif

extern "C" {

// ---- memory ----
ZVK_API void *zvk_stdc_malloc(size_t size);  // NULL when out of memory
ZVK_API void zvk_stdc_free(void *block);     // NULL is ignored

// ---- time ----
// Wall time: seconds since 1970-01-01 00:00 UTC, then microseconds within the second.
struct zvk_time {
  uint32_t sec;
  uint32_t usec;
};
ZVK_API void zvk_time_get(zvk_time *out);
// Test hook: `now` replaces the wall clock (NULL restores it). Timed waits then poll the injected
// clock every few milliseconds, so advancing it ends them.
ZVK_API void zvk_time_inject(void (*now)(void *user, zvk_time *out), void *user);

// ---- events: a word of 32 signal bits ----
struct zvk_event;
ZVK_API zvk_event *zvk_event_new();  // NULL on failure
// Sets `bits` and wakes waiters. Any thread.
ZVK_API void zvk_event_signal(zvk_event *ev, uint32_t bits);
// Waits until a bit within `mask` is set or the absolute `deadline` (NULL: none) passes; hands
// back and clears the set bits within the mask (others stay pending). 0, or -1 on time-out.
ZVK_API int zvk_event_timedwait(zvk_event *ev, uint32_t *bits, uint32_t mask,
                                const zvk_time *deadline);
ZVK_API void zvk_event_dispose(zvk_event *ev);

// ---- mutexes (not recursive) ----
struct zvk_mutex;
ZVK_API zvk_mutex *zvk_mutex_new();  // NULL on failure
ZVK_API void zvk_mutex_lock(zvk_mutex *m);
ZVK_API void zvk_mutex_unlock(zvk_mutex *m);
ZVK_API void zvk_mutex_dispose(zvk_mutex *m);

// ---- threads ----
// Starts a detached thread running routine(arg). 0, or -1 when it could not start.
ZVK_API int zvk_thread_create(void (*routine)(void *arg), void *arg);

// ---- non-volatile memory ----
// One file per area and copy in the folder HB_NVRAM_DIR (default: "nvram" in the state folder).
// A write replaces the copy atomically and durably (temporary file, fsync, rename, fsync of the
// folder), so a crash mid-write leaves the previous contents. A copy never written reads as zero
// bytes of the asked length. Both return the bytes transferred (short or -1 on failure).
ZVK_API int zvk_nvram_read(void *buffer, int length, int copy, int area);
ZVK_API int zvk_nvram_write(const void *buffer, int length, int copy, int area);

// ---- TCP sockets (IPv4) ----
enum { ZVK_SO_SNDTIMEO = 4101, ZVK_SO_RCVTIMEO = 4102 };
ZVK_API int zvk_socket_tcpclient();  // socket, negative on failure
// Starts a connection to `addr` (4 bytes, network order) and `port`; 0, or -1 when it failed at
// once (a non-blocking socket that is still connecting gives 0).
ZVK_API int zvk_socket_connect(int s, const uint8_t addr[4], uint16_t port);
// `option` ZVK_SO_SNDTIMEO or ZVK_SO_RCVTIMEO, in seconds (0: no time-out). 0 or -1.
ZVK_API int zvk_socket_timeout(int s, int option, int seconds);
// Sends all of `length` bytes unless the send time-out or an error stops it first; never raises
// SIGPIPE. Bytes sent, or -1 when nothing could be sent.
ZVK_API int zvk_socket_send(int s, const void *buffer, int length);
// Bytes received, 0 when the peer closed, -1 when the receive time-out passed without a byte, -2
// on any other error.
ZVK_API int zvk_socket_recv(int s, void *buffer, int length);
ZVK_API void zvk_socket_close(int s);
// What the original took from its socket API beside the library:
// blocking switch (0 or -1); wait for writability up to `seconds` (1 ready, 0 time-out, -1 error);
// the pending socket error (0 none); host look-up (dotted quad or the first IPv4 address, 0 or -1).
ZVK_API int zvk_socket_nonblocking(int s, int on);
ZVK_API int zvk_socket_wait_writable(int s, int seconds);
ZVK_API int zvk_socket_error(int s);
ZVK_API int zvk_socket_resolve(const char *host, uint8_t addr[4]);

// ---- assertion reports ----
// Reports a broken precondition on the log output; the program goes on.
ZVK_API void zvk_util_assertion_failed(const char *file, int line, const char *expr);

// ---- counters for tests ----
struct zvk_stats {
  uint64_t allocs;      // successful zvk_stdc_malloc calls
  uint64_t frees;       // zvk_stdc_free calls with a block
  uint64_t resolves;    // host look-ups (dotted quads included)
  uint64_t assertions;  // assertion reports
};
ZVK_API void zvk_util_stats(zvk_stats *out);

}  // extern "C"
