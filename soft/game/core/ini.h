// The developer INI file "../HALBERN.INI": up to 16 key/value pairs of decimal switches, and the
// data directory on which every loader builds its paths.
#pragma once

constexpr int kIniAbsent = 0x00FFFFFF;

void ini_load();                      // clears the table and reads the file (idempotent)
int ini_load_text(const char *text, int len);  // parses text into the table; the pair count
int ini_get_int(const char *key);     // the decimal value, or kIniAbsent
const char *ini_path();               // "../HALBERN.INI" as a host path
void sys_read_develop_mode();
int sys_get_develop_mode();
const char *sys_get_data_dir();       // "../data", or HB_DESIGN_LOCAL_DIR in develop mode
int sys_get_no_iob();                 // "NOT_USE_IOB", 0 when absent
