// The table of the PC's drives ("C:\"-style roots with their drive types), built from the
// platform's configured drive map; the settings file is placed on its fixed drives.
#pragma once
#include <cstdint>

// Drive types as the original system reported them.
constexpr uint32_t DRIVE_UNKNOWN = 0;
constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr uint32_t DRIVE_REMOVABLE = 2;
constexpr uint32_t DRIVE_FIXED = 3;
constexpr uint32_t DRIVE_REMOTE = 4;
constexpr uint32_t DRIVE_CDROM = 5;
constexpr uint32_t DRIVE_RAMDISK = 6;

struct drive_entry {
  uint32_t type;
  char root[8];  // "C:\", zero-terminated
};
struct drive_table {
  int32_t count;
  drive_entry entries[26];
};

// Rebuilds the table from the configured drives: the fixed drives in map order, then the
// CD-ROM drive when one is configured. Boot thread.
void file_scan_drives();
// The number of entries of that type.
int file_count_drives(uint32_t type);
// The root text of the n-th (from 0) entry of that type in table order, or null.
const char *file_get_drive(uint32_t type, int n);
const drive_table &file_get_drive_table();
