// The string store. Entries are 4-byte offsets into the block (0 ends the array).
#include "lud3lib/httpac/strpack.h"

#include <cstring>

namespace {
constexpr int kEntry = 4;

void put_entry(strpack *sp, int index, uint32_t off) {
  std::memcpy(sp->block + index * kEntry, &off, kEntry);
}
}  // namespace

void strpack_init(strpack *sp, char *block, int size) {
  sp->block = block;
  sp->size = size;
  strpack_reset(sp);
}

void strpack_reset(strpack *sp) {
  sp->free_end = sp->size;
  sp->count = 0;
  if (sp->size >= kEntry) put_entry(sp, 0, 0);
}

int strpack_add(strpack *sp, const char *s, int n) {
  if (n < 0) return -1;
  const int table = (sp->count + 2) * kEntry;  // the new entry and the terminating one
  if (sp->free_end - (n + 1) < table) {
    sp->free_end = 0;
    return -1;
  }
  sp->free_end -= n + 1;
  std::memmove(sp->block + sp->free_end, s, size_t(n));
  sp->block[sp->free_end + n] = 0;
  put_entry(sp, sp->count, uint32_t(sp->free_end));
  sp->count++;
  put_entry(sp, sp->count, 0);
  return sp->count - 1;
}

const char *strpack_get(const strpack *sp, int index) {
  if (index < 0 || index >= sp->count) return nullptr;
  uint32_t off;
  std::memcpy(&off, sp->block + index * kEntry, kEntry);
  return sp->block + off;
}
