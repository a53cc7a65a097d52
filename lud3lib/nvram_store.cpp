// The non-volatile counter store.
#include "lud3lib/nvram_store.h"

#include <cstring>

#include "platform/zvk/zvk.h"

namespace {
// One process-wide lock around each single platform read or write.
zvk_mutex *nv_lock() {
  static zvk_mutex *m = zvk_mutex_new();
  return m;
}

int nv_read(void *buf, int len, int copy, int area) {
  zvk_mutex *m = nv_lock();
  if (m) zvk_mutex_lock(m);
  int r = zvk_nvram_read(buf, len, copy, area);
  if (m) zvk_mutex_unlock(m);
  return r;
}

int nv_write(const void *buf, int len, int copy, int area) {
  zvk_mutex *m = nv_lock();
  if (m) zvk_mutex_lock(m);
  int r = zvk_nvram_write(buf, len, copy, area);
  if (m) zvk_mutex_unlock(m);
  return r;
}

bool intact(const uint8_t *b, int n) { return crc16_x25(b, n) == 0x0F47; }

bool empty(const uint8_t *b, int n) {
  for (int i = 0; i < n - 2; i++) {
    if (b[i]) return false;
  }
  return true;
}

void seal(uint8_t *b, int n) {
  const uint16_t crc = crc16_x25(b, n - 2);
  b[n - 2] = uint8_t(crc);
  b[n - 1] = uint8_t(crc >> 8);
}

// Writes every copy in turn from the next copy on. -1 when any write fell short.
int save(nvram_store *st) {
  const int n = st->size;
  int rc = 0;
  for (int i = 0; i < st->save_copies; i++) {
    st->buffer[n - 4] = uint8_t(st->next_gen);
    st->next_gen = (st->next_gen + 1) & 0xff;
    st->buffer[n - 3] = 1;
    seal(st->buffer, n);
    if (nv_write(st->buffer, n, st->next_copy, st->area) != n) rc = -1;
    st->next_copy = (st->next_copy + 1) % st->copies;
  }
  return rc;
}
}  // namespace

extern "C" {

uint16_t crc16_x25(const uint8_t *data, int length) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
  }
  return uint16_t(~crc);
}

int nvram_store_open(nvram_store *st, uint8_t *buffer, int block_size, int copies,
                     const void *defaults, int default_length, int area) {
  if (!st || !buffer || block_size <= 4 || copies <= 0) {
    zvk_util_assertion_failed("nvram", __LINE__, "st != NULL && buffer != NULL && size > 4");
    return -3;
  }
  st->buffer = buffer;
  st->size = block_size;
  st->copies = copies;
  st->save_copies = copies;
  st->area = area;
  const int n = block_size;
  int best = -1, best_gen = 0, valid = 0, empties = 0;
  for (int c = 0; c < copies; c++) {
    if (nv_read(buffer, n, c, area) != n || !intact(buffer, n)) continue;
    if (empty(buffer, n)) {
      empties++;
      continue;
    }
    valid++;
    const int gen = buffer[n - 4];
    if (best < 0 || int8_t(uint8_t(gen - best_gen)) > 0) {
      best = c;
      best_gen = gen;
    }
  }
  if (valid == 0 && empties != copies) return -2;
  st->next_copy = (best + 1) % copies;
  st->next_gen = best >= 0 ? (best_gen + 1) & 0xff : 0;
  if (best >= 0) {
    if (nv_read(buffer, n, best, area) != n) return -3;
  } else {
    std::memset(buffer, 0, size_t(n));
  }
  if (valid == copies) return 0;
  int result = 0;
  if (empties == copies && defaults) {
    int len = default_length < 0 ? 0 : (default_length > n - 4 ? n - 4 : default_length);
    std::memset(buffer, 0, size_t(n - 4));
    std::memcpy(buffer, defaults, size_t(len));
    result = 1;
  }
  return save(st) == 0 ? result : -3;
}

int nvram_store_read(nvram_store *st, int offset, void *dst, int length) {
  if (!st || !dst || offset < 0 || length < 0 || offset + length > st->size - 4) return -1;
  std::memcpy(dst, st->buffer + offset, size_t(length));
  return length;
}

int nvram_store_write(nvram_store *st, int offset, const void *src, int length) {
  if (!st || !src || offset < 0 || length < 0 || offset + length > st->size - 4) return -1;
  std::memmove(st->buffer + offset, src, size_t(length));
  return save(st) == 0 ? length : -3;
}

int nvram_store_wipe(nvram_store *st) {
  if (!st) return -3;
  const int n = st->size;
  std::memset(st->buffer, 0, size_t(n));
  seal(st->buffer, n);
  st->next_copy = 0;
  // Later saves go on from the generation reached: a copy whose wipe failed keeps its data and
  // generation, and a restart at 0 would let it outrank every save after the wipe.
  int rc = 0;
  for (int c = 0; c < st->copies; c++) {
    if (nv_write(st->buffer, n, c, st->area) != n) rc = -3;
  }
  return rc;
}

}  // extern "C"
