// Text conversion of the host: UTF-8 to Shift-JIS (code page 932) for the game's own Japanese
// texts, which the sources keep in UTF-8. Any thread.
#pragma once
#include <cstddef>

// Converts a NUL-terminated UTF-8 text into out (at most out_size bytes with the terminator).
// The bytes written without the terminator, or -1 (out emptied) when a character has no
// Shift-JIS form or the result does not fit.
int os_utf8_to_cp932(const char *utf8, char *out, size_t out_size);
