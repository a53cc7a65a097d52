// Slide: the LZSS codec (4096-byte window, matches of 3..18 bytes) of update packages and of
// compressed model data. A stream is an 8-byte header (decoded size, compressed size, both
// big-endian) followed by the LZSS data.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "netpatch/netpatch_export.h"

// Largest decoded size any header may claim: 9 x compressed + 18 (what LZSS data of that length
// can produce at most), and never more than SLIDE_MAX_DECODED.
#define SLIDE_MAX_DECODED (1u << 30)
// 1 when a header's decoded size is possible for its compressed size, else 0. Check before
// allocating the output of a stream read from outside. An export of this project's own, beside
// the library's interface (the model files check Slide sizes with it).
NETPATCH_API int slide_decoded_size_ok(uint32_t decoded, uint32_t compressed);

// In-memory decode in four calls: reset, read header, set sizes, decode. The state is per
// thread, so the model loader and the update thread may decode at the same time.
// Clears the calling thread's decoder state.
NETPATCH_API void slide_mem_reset(void);
// Copies the two header words as they are stored: *first = decoded size, *second = compressed
// size, each holding the big-endian bytes in memory order (convert with a byte swap).
NETPATCH_API void slide_mem_read_header(const uint8_t *src, uint32_t *second, uint32_t *first);
// Sets the output limit and the input length for the next slide_mem_decode. `compressed` must
// not exceed the bytes readable behind the header: pass the smaller of the header's value and
// the bytes present.
NETPATCH_API void slide_mem_set_sizes(uint32_t decoded, uint32_t compressed);
// Decodes the LZSS data at src (just behind the header) into dst. 1 when the input is used up;
// -1 after logging "buff is over" when the output would pass the decoded size (or an argument
// is null). Reads at most the compressed size and writes at most the decoded size.
NETPATCH_API int slide_mem_decode(uint8_t *dst, const uint8_t *src);

// One-call decode of LZSS data (no header): 1 when the input is used up, -1 when the output
// would pass `capacity` (logs "buff is over"). *produced (may be null) gets the bytes written.
// The two block calls are internal to the library (not exported): tests, fuzzers and benchmarks
// link netpatch_internal.
int slide_decode_block(uint8_t *out, size_t capacity, const uint8_t *in, size_t length, size_t *produced);
// One-call encode into LZSS data (no header): 1 with *out_length set; -1 for an empty input
// (logs "incount == 0") or when the output would pass `capacity` (logs "buff is over").
// The output depends only on the input.
int slide_encode_block(uint8_t *out, size_t capacity, const uint8_t *in, size_t length, size_t *out_length);

// Decodes the stream at `offset` of `src` into the file `dst`. Returns the bytes written, or
// -201 src cannot be opened; -205 no memory for the source; -203 the source cannot be read from
// the offset, or holds less than its header and compressed size; -206 the decoded size is not
// possible for the stream or cannot be allocated; -102 the output would pass, or falls short
// of, the decoded size; -202 dst cannot be created; -204 dst cannot be written (also for a
// decoded size of 0, which leaves an empty dst). Nothing is written on the codes above -202.
NETPATCH_API int Slide_decode_from_file_to_file_offset(const char *dst, long offset, const char *src);
// Encodes the whole file `src` into a stream written at `offset` of the new file `dst` (the
// bytes before it zero). Returns 8 + compressed size, or -201 src cannot be opened; -203 it
// cannot be read in full; -101 the encoding fails (empty source, source of 2 GiB or more, or
// output larger than the source + 100 bytes); -202 dst cannot be created; -204 it cannot be
// written. Logs the progress and the ratio.
NETPATCH_API int Slide_encode_from_file_to_file_offset(const char *dst, long offset, const char *src);
// Decodes the Slide file `src` (header at 0) into `dst`: 1, or -1 after logging "<src> not
// found" or "decode false" (nothing written).
NETPATCH_API int Slide_decode_from_file_to_file(const char *dst, const char *src);
// Encodes `src` into the Slide file `dst`: the stream size, or -1 after logging "encode false"
// (nothing written).
NETPATCH_API int Slide_encode_from_file_to_file(const char *dst, const char *src);
