// Bitmap text: per-screen font resources and the glyph queues.
#pragma once
#include <cstdint>

int text_init_screen();  // 1 ok, 0: this screen has no text
void text_release_screen();
// Queues text at (x, y) of the two-screen area; flags: glyph set (low 16 bits) and alignment.
void text_print_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
// The same with scale factors per axis; a negative x scale mirrors the glyphs.
void text_print_scaled(int mode, uint32_t flags, uint32_t color, int x, int y, float scale_x, float scale_y,
                       const char *format, ...) __attribute__((format(printf, 8, 9)));
void text_flush();  // draws the current screen's queue
void text_clear();  // empties both queues
// Hash of model and texture names: a CRC-32 over the six low bits of each character; null or "" gives 0.
uint32_t text_name_crc32(const char *name);
