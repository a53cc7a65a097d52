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

namespace {
// The integer setting; a value that cannot be used takes *bad, or without one: def when it is not
// a number, the nearer bound when it is outside min..max.
int read_setting(const char *key, int def, int min, int max, const int *bad) {
  const char *text = nullptr;
  long n = 0;
  const int_read r = read_int(key, min, max, &text, &n);
  if (r == int_read::unset) return def;
  if (r == int_read::ok) return static_cast<int>(n);
  const int taken = bad ? *bad : r == int_read::junk ? def : n < min ? min : max;
  const std::string why = r == int_read::junk ? "not a number" : "outside " + std::to_string(min) + ".." + std::to_string(max);
  os_setting_report(key, text, (why + ", using " + std::to_string(taken)).c_str());
  return taken;
}
}  // namespace

int os_setting_int(const char *key, int def, int min, int max) { return read_setting(key, def, min, max, nullptr); }

int os_setting_int_or(const char *key, int def, int min, int max, int bad) {
  return read_setting(key, def, min, max, &bad);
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
