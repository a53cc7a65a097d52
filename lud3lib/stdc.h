// The library's own string, formatting and number helpers, shared with the request modules and
// the game so that texts for and from the online service are handled the same everywhere.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "lud3lib/lud3lib_api.h"

extern "C" {

// As the C library (bytes compared unsigned).
LUD3_API size_t stdc_strlen(const char *s);
LUD3_API char *stdc_strcpy(char *dst, const char *src);
LUD3_API char *stdc_strncpy(char *dst, const char *src, size_t n);  // pads with NULs
LUD3_API char *stdc_strcat(char *dst, const char *src);
LUD3_API char *stdc_strncat(char *dst, const char *src, size_t n);  // at most n, always a NUL
LUD3_API int stdc_strcmp(const char *a, const char *b);
LUD3_API int stdc_strncmp(const char *a, const char *b, size_t n);
LUD3_API void *stdc_memcpy(void *dst, const void *src, size_t n);
LUD3_API void *stdc_memmove(void *dst, const void *src, size_t n);
LUD3_API int stdc_memcmp(const void *a, const void *b, size_t n);
LUD3_API void *stdc_memchr(const void *s, int c, size_t n);
LUD3_API void *stdc_memset(void *s, int c, size_t n);

// First / last occurrence of `c`; searching for NUL gives NULL.
LUD3_API char *stdc_strchr(const char *s, int c);
LUD3_API char *stdc_strrchr(const char *s, int c);
// Compares with A-Z folded to a-z (ASCII only).
LUD3_API int stdc_strcasecmp(const char *a, const char *b);
// Copies at most size - 1 characters and terminates (nothing with size 0); returns strlen(src).
LUD3_API size_t stdc_strlcpy(char *dst, const char *src, size_t size);
// A copy from zvk_stdc_malloc (free with zvk_stdc_free), or NULL.
LUD3_API char *stdc_strdup(const char *s);
// Skips white space, takes '+' or '-', then with base 0 only "0x"/"0X" and hex digits or '0' and
// octal digits; otherwise (any other base, or no prefix) decimal digits. Wraps modulo 2^32; '-'
// negates. Without a digit the result is 0 and *end is `text`.
LUD3_API uint32_t stdc_strtoul(const char *text, char **end, int base);
LUD3_API int32_t stdc_strtol(const char *text, char **end, int base);
// Formats "%s", "%d", "%%" and "%0Nx" / "%0Nd" / "%0ND" (exactly N = 1..8 low hex or decimal
// digits; a negative value gives the digits of its magnitude). Any other character after '%'
// is written as itself; "%0" not followed by a width and x/d/D writes '0'. Writes at most
// size - 1 characters and a NUL (nothing with size 0); returns the length the whole output needs.
LUD3_API int stdc_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap);
LUD3_API int stdc_snprintf(char *buf, size_t size, const char *fmt, ...);
// A 31-bit pseudo-random number from one process-wide state, seeded from the wall clock at the
// first call. Any thread.
LUD3_API int32_t stdc_random();

}  // extern "C"
