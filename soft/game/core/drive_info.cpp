// The drive table.
#include "core/drive_info.h"

#include "platform/os/drives.h"

namespace {
drive_table g_drives;

void add_drive(uint32_t type, char letter) {
  drive_entry &e = g_drives.entries[g_drives.count++];
  e.type = type;
  e.root[0] = letter;
  e.root[1] = ':';
  e.root[2] = '\\';
  e.root[3] = '\0';
}
}  // namespace

void file_scan_drives() {
  g_drives = {};
  int n = os_drive_count();
  for (int i = 0; i < n && g_drives.count < 26; i++) {
    char letter = os_drive_letter(i);
    if (letter < 'A' || letter > 'Z') continue;
    add_drive(DRIVE_FIXED, letter);
  }
  // The CD-ROM drive follows the fixed ones, so the settings copies never land on it.
  if (char cd = os_cdrom_letter(); cd != 0 && g_drives.count < 26) add_drive(DRIVE_CDROM, cd);
}

int file_count_drives(uint32_t type) {
  int n = 0;
  for (int i = 0; i < g_drives.count; i++) n += g_drives.entries[i].type == type;
  return n;
}

const char *file_get_drive(uint32_t type, int n) {
  if (n < 0) return nullptr;
  for (int i = 0; i < g_drives.count; i++) {
    if (g_drives.entries[i].type != type) continue;
    if (n-- == 0) return g_drives.entries[i].root;
  }
  return nullptr;
}

const drive_table &file_get_drive_table() { return g_drives; }
