// String store: one fixed block holding an array of string offsets that grows from the front
// while the strings are copied in from the back. Once a string does not fit, every later
// addition fails too, until a reset.
#pragma once
#include <cstdint>

struct strpack {
  char *block;
  int size;
  int free_end;  // offset where the next string ends
  int count;
};

// Uses `block` (`size` bytes, caller-owned) and resets.
void strpack_init(strpack *sp, char *block, int size);
void strpack_reset(strpack *sp);
// Copies `n` bytes of `s` and a NUL: the string's index, or -1 when it does not fit.
int strpack_add(strpack *sp, const char *s, int n);
// The string with that index, NULL outside 0..count-1.
const char *strpack_get(const strpack *sp, int index);
