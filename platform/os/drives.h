// Fixed drives: drive letters mapped to host folders, and the mapping of the game's
// backslash paths ("C:\J42\GxJ420.CFG", "..\data\x.bin") to host paths.
#pragma once
#include <string>

// HB_DRIVES="C=/folder;D=/other" sets the drives (letters A..Z, at most 8; items that cannot be
// read are logged and skipped; none readable leaves no drive); unset, one drive C at
// <state dir>/drive_c. Only that default drive and its settings folder are created; configured
// folders must exist.
int os_drive_count();
// The letter of drive i (0..count-1), upper case; 0 for a bad index.
char os_drive_letter(int i);
// The host folder of a drive letter, "" when that drive is not configured.
std::string os_drive_folder(char letter);
// A game path as a host path: "X:\..." goes below drive X's folder (an unknown drive gives a path
// that cannot exist), backslashes become slashes, relative paths stay relative.
std::string os_host_path(const char *path);
// Re-reads HB_DRIVES and HB_CDROM (tests change them between cases).
void os_drives_reload();
// HB_CDROM="Q=/folder": one CD-ROM drive (a letter no fixed drive uses) mapped to a host folder;
// unset or unreadable (logged), none. os_drive_folder and os_host_path map its letter too; it is
// never one of the fixed drives above. 0 when there is none.
char os_cdrom_letter();
