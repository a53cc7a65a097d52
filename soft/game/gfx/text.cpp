// Bitmap text (the glyph tables and drawing come with the text work).
#include "gfx/text.h"

int text_init_screen() { return 1; }
void text_release_screen() {}
void text_print_at(int, uint32_t, uint32_t, int, int, const char *, ...) {}
void text_print_scaled(int, uint32_t, uint32_t, int, int, float, float, const char *, ...) {}
void text_flush() {}
void text_clear() {}
