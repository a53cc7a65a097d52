// The program's folder and the start-up change of the working directory.
#include "platform/os/program_dir.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace {
std::string g_start_dir;

// Settings that name one path, and HB_DRIVES, which names one per drive ("C=/a;D=/b").
const char *const kPathSettings[] = {
    "HB_STATE_DIR", "HB_COM1", "HB_COM2", "HB_COM3", "HB_COM4", "HB_CAPTURE", "HB_FONT", "HB_DIALOG_FONT",
    "HB_NVRAM_DIR", "HB_LUDNET_KEY_FILE", "HB_DESIGN_LOCAL_DIR", "HB_SOFT_LOCAL_DIR", "XDG_STATE_HOME",
};

std::string drives_against(const std::string &list, const std::string &base) {
  std::string out;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos) item = item.substr(0, eq + 1) + os_path_against(item.substr(eq + 1), base);
    if (!out.empty() || pos > 0) out += ';';
    out += item;
    pos = end + 1;
  }
  return out;
}
}  // namespace

std::string os_path_against(const std::string &path, const std::string &base) {
  if (path.empty() || path[0] == '/' || base.empty()) return path;
  return base + "/" + path;
}

std::string os_program_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "" : (slash == 0 ? "/" : p.substr(0, slash));
}

int os_enter_program_dir() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return -1;
  g_start_dir = cwd;
  for (const char *key : kPathSettings) {
    const char *v = getenv(key);
    if (v && *v && v[0] != '/') setenv(key, os_path_against(v, g_start_dir).c_str(), 1);
  }
  if (const char *d = getenv("HB_DRIVES"); d && *d) setenv("HB_DRIVES", drives_against(d, g_start_dir).c_str(), 1);
  std::string dir = os_program_dir();
  if (dir.empty() || chdir(dir.c_str()) != 0) {
    std::printf("the program's folder (%s) cannot be entered; relative paths follow %s\n", dir.c_str(), cwd);
    return -1;
  }
  return 0;
}

const std::string &os_start_dir() { return g_start_dir; }
