// HB_* settings from the environment.
#include "platform/os/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

int os_setting_int(const char *key, int def, int min, int max) {
  const char *v = std::getenv(key);
  if (!v || !*v) return def;
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  if (errno || *end) {
    std::printf("setting %s=\"%s\" is not a number, using %d\n", key, v, def);
    return def;
  }
  if (n < min) return min;
  if (n > max) return max;
  return static_cast<int>(n);
}

std::string os_setting_str(const char *key, const char *def) {
  const char *v = std::getenv(key);
  return (v && *v) ? std::string(v) : std::string(def ? def : "");
}

const std::string &os_state_dir() {
  static const std::string dir = [] {
    std::string d = os_setting_str("HB_STATE_DIR", "");
    if (d.empty()) {
      std::string xdg = os_setting_str("XDG_STATE_HOME", "");
      if (!xdg.empty()) d = xdg + "/halbern";
      else d = os_setting_str("HOME", "/tmp") + "/.local/state/halbern";
    }
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    return d;
  }();
  return dir;
}
