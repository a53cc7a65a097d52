// The open-file table (8 slots) and asynchronous file reads.
#pragma once
#include <cstdio>

FILE *file_open(const char *path, const char *mode);  // null after a fatal 5-1000-0000
int file_close(FILE *stream);                          // 0, or -1
void file_close_all();
