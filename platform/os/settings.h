// Host settings of the platform layer: HB_* environment variables, each read through one call
// that names its default and range and clamps the value.
#pragma once
#include <string>

// The integer setting `key`: `def` when unset or empty, `def` too when it is not a number, clamped
// to min..max. A value that is not taken as written is logged once (on standard error) with the
// value taken instead. Any thread.
int os_setting_int(const char *key, int def, int min, int max);
// The same, but a value that is not a number or lies outside min..max takes `bad` (for settings
// whose default or bounds mean "no limit", which a typing error must not give).
int os_setting_int_or(const char *key, int def, int min, int max, int bad);
// Logs once per key that the setting `key` with `value` could not be read and what is taken.
void os_setting_report(const char *key, const char *value, const char *taken);
// The text setting `key`, `def` when unset or empty.
std::string os_setting_str(const char *key, const char *def);
// The folder for settings, drives, logs and locks: HB_STATE_DIR, else $XDG_STATE_HOME/halbern,
// else ~/.local/state/halbern. Created on first use.
const std::string &os_state_dir();
