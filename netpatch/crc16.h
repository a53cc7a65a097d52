// CRC-16/X-25 (reflected 0x8408, initial 0xFFFF, final complement) of buffers and files.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "netpatch/netpatch_export.h"

NETPATCH_API uint16_t netpatch_crc16_calc(const void *buffer, size_t length);
// The CRC of the whole file (0..65535), or -1 when it cannot be opened or a read fails; -1
// never equals a stored 16-bit CRC.
NETPATCH_API int netpatch_crc16_calc_file(const char *path);
// The CRC of the whole file into *crc, read in chunks of `chunk_size` bytes: 0, or -1 when the
// file cannot be opened, a chunk buffer of that size (0 included) cannot be had, or fewer bytes
// than the file's size could be read (*crc is then left alone).
NETPATCH_API int netpatch_crc16_calc_file_alloc(uint16_t *crc, const char *path, size_t chunk_size);
