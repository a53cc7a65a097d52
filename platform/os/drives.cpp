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
bool g_loaded = false;

void load_locked() {
  g_drives.clear();
  std::string list = os_setting_str("HB_DRIVES", "");
  size_t pos = 0;
  while (pos < list.size() && g_drives.size() < 8) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    pos = end + 1;
    if (item.size() < 3 || item[1] != '=' || !std::isalpha(static_cast<unsigned char>(item[0]))) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    bool dup = false;
    for (auto &d : g_drives) dup |= d.letter == letter;
    if (!dup) g_drives.push_back({letter, item.substr(2)});
  }
  if (g_drives.empty()) g_drives.push_back({'C', os_state_dir() + "/drive_c"});
  for (auto &d : g_drives) {
    std::error_code ec;
    std::filesystem::create_directories(d.folder, ec);
  }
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
  return {};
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
