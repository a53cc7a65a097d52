// HB_* settings from the environment.
#include "platform/os/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace {
enum class int_read { unset, ok, junk, out_of_range };

int_read read_int(const char *key, int min, int max, const char **text, long *value) {
  const char *v = std::getenv(key);
  *text = v;
  if (!v || !*v) return int_read::unset;
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  if (errno || *end) return int_read::junk;
  *value = n;
  return n < min || n > max ? int_read::out_of_range : int_read::ok;
}
}  // namespace

void os_setting_report(const char *key, const char *value, const char *taken) {
  static std::mutex lock;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> l(lock);
  if (!logged.insert(key).second) return;
  std::fprintf(stderr, "setting %s=\"%s\" cannot be used: %s\n", key, value ? value : "", taken);
}

int os_setting_int(const char *key, int def, int min, int max) {
  const char *text = nullptr;
  long n = 0;
  switch (read_int(key, min, max, &text, &n)) {
    case int_read::unset: return def;
    case int_read::ok: return static_cast<int>(n);
    case int_read::junk:
      os_setting_report(key, text, ("not a number, using " + std::to_string(def)).c_str());
      return def;
    case int_read::out_of_range: {
      const int taken = n < min ? min : max;
      os_setting_report(key, text,
                        ("outside " + std::to_string(min) + ".." + std::to_string(max) + ", using " +
                         std::to_string(taken)).c_str());
      return taken;
    }
  }
  return def;
}

int os_setting_int_or(const char *key, int def, int min, int max, int bad) {
  const char *text = nullptr;
  long n = 0;
  switch (read_int(key, min, max, &text, &n)) {
    case int_read::unset: return def;
    case int_read::ok: return static_cast<int>(n);
    case int_read::junk:
    case int_read::out_of_range:
      os_setting_report(key, text,
                        ("not a number in " + std::to_string(min) + ".." + std::to_string(max) + ", using " +
                         std::to_string(bad)).c_str());
      return bad;
  }
  return def;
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
