// File-list (".flst") lines and the line-end trimmer used on every line read from a text file.
#pragma once
#include <stdbool.h>

#include "netpatch/netpatch_export.h"

// Removes a line feed from a line held in `size` bytes: when a NUL lies within them, a final
// line feed (if any) becomes NUL; otherwise the last line feed at index size-1 down to 1 does.
// false when a line feed was removed, true otherwise.
NETPATCH_API bool hb_chomp(char *s, int size);

enum {
  NP_FLST_FILE = 0,     // name, path, size, CRC
  NP_FLST_COUNT = 1,    // "!<count>,"
  NP_FLST_COMMENT = 2,  // "#..."
  NP_FLST_SHORT = 3,    // fewer than four fields, or a count line without digits
};
// Parses one line (at most 255 characters are used). path and name must hold 256 characters.
// File line: *name = field 1, *path = field 2, *a = size, *b = CRC (fields parsed before a
// shortfall are stored). Count line: *a = the count. Empty fields are skipped.
NETPATCH_API int np_parse_flst(char *path, char *name, int *a, int *b, const char *line);
