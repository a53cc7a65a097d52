// Parsing the dialog's items of the keyboard script.
#include "platform/dialog/dialog_script.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {
int key_named(std::string k) {
  for (char &c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (k == "RETURN" || k == "ENTER") return kDialogKeyEnter;
  if (k == "ESCAPE" || k == "ESC") return kDialogKeyEscape;
  return kDialogKeyNone;
}

bool parse_item(const std::string &item, dialog_script_item *out) {
  if (item.size() < 4 || (item[0] != 'D' && item[0] != 'd')) return false;
  size_t i = 1;
  uint64_t n = 0;
  size_t digits = 0;
  while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i])) && digits < 9) {
    n = n * 10 + static_cast<unsigned>(item[i] - '0');
    ++i;
    ++digits;
  }
  if (!digits) return false;
  bool by_time = false;
  if (item.compare(i, 2, "ms") == 0) {
    by_time = true;
    i += 2;
  }
  if (i >= item.size() || item[i] != ':') return false;
  // An optional third field as in the game's items: only a key going down closes the dialog.
  std::string rest = item.substr(i + 1);
  size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    std::string dir = rest.substr(colon + 1);
    if (dir != "down" && dir != "d") return false;
    rest.resize(colon);
  }
  int key = key_named(rest);
  if (key == kDialogKeyNone) return false;
  *out = {by_time, static_cast<uint32_t>(n), key};
  return true;
}
}  // namespace

dialog_script dialog_script_parse(const char *text) {
  dialog_script s;
  if (!text) return s;
  std::string t(text), item;
  for (size_t i = 0; i <= t.size(); ++i) {
    char c = i < t.size() ? t[i] : ',';
    if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c))) {
      dialog_script_item it;
      if (!item.empty() && (item[0] == 'D' || item[0] == 'd')) {
        if (parse_item(item, &it)) s.items.push_back(it);
        else std::printf("dialog: keyboard script item \"%s\" not understood\n", item.c_str());
      }
      item.clear();
    } else {
      item += c;
    }
  }
  return s;
}

int dialog_script_due(const dialog_script &s, int frame, uint32_t elapsed_ms) {
  for (const dialog_script_item &it : s.items) {
    if (it.by_time ? elapsed_ms >= it.at : frame >= 0 && static_cast<uint32_t>(frame) >= it.at) return it.key;
  }
  return kDialogKeyNone;
}
