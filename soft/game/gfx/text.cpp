// Bitmap text (the glyph tables and drawing come with the text work).
#include "gfx/text.h"

int text_init_screen() { return 1; }
void text_release_screen() {}
void text_print_at(int, uint32_t, uint32_t, int, int, const char *, ...) {}
void text_print_scaled(int, uint32_t, uint32_t, int, int, float, float, const char *, ...) {}
void text_flush() {}
void text_clear() {}

uint32_t text_name_crc32(const char *name) {
  uint32_t reg = 0;
  if (!name) return 0;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; c++)
    for (int k = 0; k < 6; k++) {
      uint32_t top = reg >> 31;
      reg = reg << 1 | (*c >> k & 1u);
      if (top) reg ^= 0x04C11DB7u;
    }
  return reg;
}
