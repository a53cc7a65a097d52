// Crash-safe file replacement and the file queries the game's file layer needs from the host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes size bytes to `host_path` so that a crash or a kill at any moment leaves either the old
// file or the whole new one: a temporary file beside it ("<name>.TMP"), flushed to disk, renamed
// over the old file, then the folder synced. The folder must exist (a missing one is an error: it
// may be an unmounted disk). Returns 0, or the errno of the step that failed (the old file is then
// untouched). Any thread; not for one path from two
// threads at once.
int os_file_commit(const std::string &host_path, const void *data, size_t size);

// fopen for data files: opens `path` with the fopen `mode` only when it is a regular file, so a
// FIFO, a device or a folder in the data tree cannot block or feed the reader. Null with errno set
// (EINVAL for a file that is not regular) otherwise. The open itself never waits.
FILE *os_fopen_regular(const char *path, const char *mode);

// The length of the file under an open stream (its descriptor's size, not the read position);
// -1 when it cannot be read.
int64_t os_file_length(FILE *stream);
