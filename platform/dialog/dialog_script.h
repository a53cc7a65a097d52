// The dialog's entries of the keyboard script. While the dialog is open the game's frames stop,
// so the dialog counts its own: items of HB_KEYS that begin with "D" belong to it, "D<n>:<key>"
// at its n-th frame (the first is 1, about 33 ms each) and "D<n>ms:<key>" n milliseconds after it
// opened; the keys are RETURN (or ENTER) and ESCAPE (or ESC), optionally followed by ":down" as in
// the game's items. Items are separated by ',', ';' or spaces; every other item is the game's and
// is skipped here.
#pragma once
#include <cstdint>
#include <vector>

enum : int { kDialogKeyNone = 0, kDialogKeyEnter = 1, kDialogKeyEscape = 2 };

struct dialog_script_item {
  bool by_time;   // at `at` ms, else at frame `at`
  uint32_t at;
  int key;
};
struct dialog_script {
  std::vector<dialog_script_item> items;
};

dialog_script dialog_script_parse(const char *text);
// The key of the first item due at this frame or time, kDialogKeyNone when none is.
int dialog_script_due(const dialog_script &s, int frame, uint32_t elapsed_ms);
