// The configured drive map.
#include "platform/os/drives.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/os/settings.h"

namespace {
struct drive {
  char letter;
  std::string folder;
};
std::mutex g_lock;
std::vector<drive> g_drives;
drive g_cdrom{0, {}};
bool g_loaded = false;

void load_cdrom_locked() {
  g_cdrom = {0, {}};
  const std::string item = os_setting_str("HB_CDROM", "");
  if (item.empty()) return;
  bool ok = item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0]));
  char letter = ok ? static_cast<char>(std::toupper(static_cast<unsigned char>(item[0]))) : 0;
  for (auto &d : g_drives) ok = ok && d.letter != letter;
  if (ok)
    g_cdrom = {letter, item.substr(2)};
  else
    os_setting_report("HB_CDROM", item.c_str(), "no CD-ROM drive");
}

void load_locked() {
  g_drives.clear();
  const std::string list = os_setting_str("HB_DRIVES", "");
  size_t pos = 0;
  std::string junk;
  while (pos < list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    pos = end + 1;
    bool ok = item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0]));
    char letter = ok ? static_cast<char>(std::toupper(static_cast<unsigned char>(item[0]))) : 0;
    for (auto &d : g_drives) ok = ok && d.letter != letter;
    if (ok && g_drives.size() < 8) g_drives.push_back({letter, item.substr(2)});
    else junk += (junk.empty() ? "" : ", ") + ("\"" + item + "\"");
  }
  if (!list.empty() && (!junk.empty() || g_drives.empty()))
    os_setting_report("HB_DRIVES", list.c_str(),
                      g_drives.empty() ? "no drive in it; no settings can be written"
                                       : ("ignored " + junk).c_str());
  if (list.empty()) {
    // Only the built-in drive of a first run is made, with the game's settings folder; configured
    // drives must exist (an unmounted disk must not silently get a fresh folder).
    g_drives.push_back({'C', os_state_dir() + "/drive_c"});
    std::error_code ec;
    std::filesystem::create_directories(g_drives[0].folder + "/J42", ec);
  }
  load_cdrom_locked();
  g_loaded = true;
}

void ensure() {
  if (!g_loaded) load_locked();
}
}  // namespace

int os_drive_count() {
  std::lock_guard<std::mutex> l(g_lock);
  ensure();
  return static_cast<int>(g_drives.size());
}

char os_drive_letter(int i) {
  std::lock_guard<std::mutex> l(g_lock);
  ensure();
  if (i < 0 || i >= static_cast<int>(g_drives.size())) return 0;
  return g_drives[i].letter;
}

std::string os_drive_folder(char letter) {
  std::lock_guard<std::mutex> l(g_lock);
  ensure();
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (auto &d : g_drives)
    if (d.letter == letter) return d.folder;
  if (letter != 0 && g_cdrom.letter == letter) return g_cdrom.folder;
  return {};
}

char os_cdrom_letter() {
  std::lock_guard<std::mutex> l(g_lock);
  ensure();
  return g_cdrom.letter;
}

std::string os_host_path(const char *path) {
  if (!path) return {};
  std::string p(path);
  std::string out;
  size_t start = 0;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    std::string folder = os_drive_folder(p[0]);
    out = folder.empty() ? std::string("/nonexistent-drive-") + p[0] : folder;
    start = 2;
    if (start < p.size() && p[start] != '\\' && p[start] != '/') out += '/';
  }
  for (size_t i = start; i < p.size(); ++i) out += p[i] == '\\' ? '/' : p[i];
  return out;
}

void os_drives_reload() {
  std::lock_guard<std::mutex> l(g_lock);
  load_locked();
}
