// Shared parts of the bitmap text and the system-font text.
#pragma once
#include <cstdarg>

constexpr int text_format_size = 256;  // print buffers: at most 255 characters

// Formats into buf; the length written (0 for a null or empty format).
int text_format(char (&buf)[text_format_size], const char *format, va_list ap) __attribute__((format(printf, 2, 0)));
// Cuts a Shift-JIS string at a lead byte that has no second byte.
void text_clip_sjis(char *s);
// Releases the string textures made on a screen (its device is going away).
void text_release_string_textures(int screen);
