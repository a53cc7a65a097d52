// The program's own folder. At start the program makes it the working directory, so that the
// relative paths of the cabinet ("../HALBERN.INI", "../data", "./LOG/", the firmware files) hold
// wherever it was started from; relative path settings (HB_STATE_DIR, HB_DRIVES, HB_COM1..4,
// HB_CAPTURE, fonts, key file, data folders) are first made absolute against the folder it was
// started from.
#pragma once
#include <string>

// The folder of the running program (no trailing slash); "" when it cannot be found.
std::string os_program_dir();
// Makes the path settings absolute, then enters the program's folder. 0 ok, -1 when the folder
// could not be entered (the working directory is then unchanged). Before any other thread starts.
int os_enter_program_dir();
// The working directory at the time of os_enter_program_dir ("" before it).
const std::string &os_start_dir();
// A relative path taken against `base`; absolute and empty paths unchanged (exposed for tests).
std::string os_path_against(const std::string &path, const std::string &base);
