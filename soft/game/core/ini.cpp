// The INI table: whitespace-separated key/value tokens, "#" comments, 16 pairs at most.
#include "core/ini.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/os/drives.h"
#include "platform/os/file_commit.h"

namespace {
struct ini_slot {
  char key[32];
  char value[32];
};
constexpr int kSlots = 16;
ini_slot g_table[kSlots];
bool g_reported[kSlots];  // a bad value is logged once per key and load
int g_develop = 0;
std::string g_data_dir = "../data";

bool is_space(char c) { return c == 0x1A || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_line_end(char c) { return c == '\n' || c == '\r' || c == 0x1A || c == 0; }
}  // namespace

int ini_load_text(const char *text, int len) {
  std::memset(g_table, 0, sizeof g_table);
  std::memset(g_reported, 0, sizeof g_reported);
  int pairs = 0;
  int i = 0;
  std::string key;
  bool have_key = false;
  while (i < len && pairs < kSlots) {
    while (i < len && is_space(text[i])) ++i;
    if (i >= len) break;
    if (text[i] == '#') {
      while (i < len && !is_line_end(text[i])) ++i;
      continue;
    }
    int start = i;
    while (i < len && !is_space(text[i]) && text[i] != 0) ++i;
    int tlen = i - start;
    if (tlen == 0) {  // a NUL byte: skip it
      ++i;
      continue;
    }
    if (tlen >= 1024 || tlen >= 31) break;  // a key or value of 31 characters or more ends the reading
    if (!have_key) {
      key.assign(text + start, static_cast<size_t>(tlen));
      have_key = true;
    } else {
      std::memcpy(g_table[pairs].key, key.data(), key.size());
      std::memcpy(g_table[pairs].value, text + start, static_cast<size_t>(tlen));
      ++pairs;
      have_key = false;
    }
  }
  return pairs;
}

const char *ini_path() {
  static const std::string path = os_host_path("..\\HALBERN.INI");
  return path.c_str();
}

void ini_load() {
  std::memset(g_table, 0, sizeof g_table);
  std::memset(g_reported, 0, sizeof g_reported);
  FILE *f = os_fopen_regular(ini_path(), "rb");
  if (!f) {
    // A missing INI is the plain case (every key takes its default); anything else is logged.
    if (errno != ENOENT) sys_log("INI: %s cannot be read (%s)\n", ini_path(), std::strerror(errno));
    return;
  }
  std::vector<char> text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.insert(text.end(), buf, buf + n);
  std::fclose(f);
  ini_load_text(text.data(), static_cast<int>(text.size()));
}

int ini_get_int(const char *key) {
  for (int i = 0; i < kSlots; ++i) {
    const ini_slot &s = g_table[i];
    if (!s.key[0] || !s.value[0] || std::strcmp(s.key, key) != 0) continue;
    long long v = 0;
    for (const char *p = s.value; *p; ++p) {
      if (*p < '0' || *p > '9') {
        if (!g_reported[i]) sys_log("INI: value \"%s\" of %s is not a decimal number\n", s.value, key);
        g_reported[i] = true;
        return kIniAbsent;
      }
      v = v * 10 + (*p - '0');
      if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // saturate
    }
    return static_cast<int>(v);
  }
  return kIniAbsent;
}

void sys_read_develop_mode() {
  int v = ini_get_int("DEVELOP_MODE");
  g_develop = (v != kIniAbsent && v != 0) ? 1 : 0;
  const char *env = g_develop ? std::getenv("HB_DESIGN_LOCAL_DIR") : nullptr;
  g_data_dir = (env && *env) ? env : "../data";
}

int sys_get_develop_mode() { return g_develop; }

// Set at boot before any loader thread reads it.
const char *sys_get_data_dir() { return g_data_dir.c_str(); }

int sys_get_no_iob() {
  int v = ini_get_int("NOT_USE_IOB");
  return v == kIniAbsent ? 0 : v;
}
