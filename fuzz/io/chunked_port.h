// A serial port for the fuzzers whose reads hand out the input in chunks: each read takes a length
// byte (modulo `chunk`; 0 ends a drain of the line) and then that many bytes; writes go nowhere.
#pragma once
#include <cstdint>
#include <cstring>

#include "io/io_port.h"

namespace chunked_port {

inline const uint8_t *g_data = nullptr;
inline size_t g_left = 0;
inline int g_chunk = 64;

inline void feed(const uint8_t *data, size_t size, int chunk) {
  g_data = data;
  g_left = size;
  g_chunk = chunk;
}

inline int p_open(void *, const char *, int, int, int, int) { return 1; }
inline void p_close(void *) {}
inline int p_is_open(void *) { return 1; }
inline int p_write(void *, const uint8_t *, int) { return 0; }
inline int p_read(void *, uint8_t *b, int max) {
  if (!g_left) return 0;
  int n = g_data[0] % g_chunk;
  ++g_data;
  --g_left;
  if (static_cast<size_t>(n) > g_left) n = static_cast<int>(g_left);
  if (n > max) n = max;
  std::memcpy(b, g_data, static_cast<size_t>(n));
  g_data += n;
  g_left -= static_cast<size_t>(n);
  return n;
}
inline void p_flush(void *) {}
inline void p_break(void *, int) {}
inline const io_port_ops kOps = {"fuzz", p_open, p_close, p_is_open, p_write, p_read, p_flush, p_break};

}  // namespace chunked_port
