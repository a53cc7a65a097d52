// The open-file table (8 slots) through which game data files are opened, read asynchronously by
// "FILE READ" workers, and closed together; and the directory and file-information helpers.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kFileSlots = 8;

// Slot states.
enum : int32_t { kFileFree = 0, kFileOpen = 1, kFileReadDone = 2, kFileReadFailed = 3, kFileClosing = 4 };

// Opens path (a game path: "X:\...", backslashes allowed) with an fopen mode in the first free
// slot. No free slot, or a file that cannot be opened, raises fatal 5-1000-0000 and returns null:
// the caller must end its step. Paths of any length are opened whole; the slot keeps the first 63
// characters for diagnostics. MAIN LOOP.
FILE *file_open(const char *path, const char *mode);
// Closes a stream of the table: 0, or -1 when fclose failed. A stream in no slot raises fatal
// 5-1000-0004 and returns -1; null returns -1 without a fatal. MAIN LOOP; not while its read runs.
int file_close(FILE *stream);
void file_close_all();
// The length of the stream's file in bytes (not the read position); -1 for null or unknown.
int64_t file_get_length(FILE *stream);
// Starts one fread(destination, size, count, stream) on a "FILE READ" worker: the slot index, or
// -1 when the stream is in no slot or the worker cannot be created. Poll with file_poll_read and
// close the stream only after it reported the end. MAIN LOOP.
int file_read_async(void *destination, size_t element_size, size_t count, FILE *stream);
// 1 read finished, 0 still running, -1 failed, free slot, or index outside 0..7. Any thread.
int file_poll_read(int slot);
int32_t file_slot_state(int slot);  // the state, -1 for an index outside 0..7
// The first 63 characters of the slot's path ("" when free or out of range).
const char *file_slot_path(int slot);
// 1 and the last-modification time (seconds since 1970, low 32 bits), or 0 when the path cannot
// be opened or queried (directories included).
int file_get_mtime(const char *path, uint32_t *out_time);

// A directory listing: count names, each and the array on the heap.
struct file_listing {
  int32_t count;
  char **names;
};
// Every entry of the directory (the host lists no "." and ".."); the path may end with a backslash
// or not.
// Null and the system error code in *error (may be null) when it cannot be listed (a missing
// directory included); an empty directory gives count 0 and error 0.
file_listing *file_list_dir(const char *directory, int *error);
void file_free_list(file_listing *list);  // null accepted
