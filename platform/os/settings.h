// Host settings of the platform layer: HB_* environment variables, each read through one call
// that names its default and range and clamps the value.
#pragma once
#include <string>

// The integer setting `key`, `def` when unset or unreadable, clamped to min..max.
int os_setting_int(const char *key, int def, int min, int max);
// The text setting `key`, `def` when unset or empty.
std::string os_setting_str(const char *key, const char *def);
// The folder for settings, drives, logs and locks: HB_STATE_DIR, else $XDG_STATE_HOME/halbern,
// else ~/.local/state/halbern. Created on first use.
const std::string &os_state_dir();
