// Fuzzer: arbitrary text as the developer INI file: at most 16 pairs are kept, and every key the
// text holds reads as a decimal value within range or as absent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  const int pairs = ini_load_text(text, static_cast<int>(size));
  if (pairs < 0 || pairs > 16) std::abort();
  // Every word of the text taken as a key, and the keys the program reads.
  int checked = 0;
  for (size_t i = 0; i < size && checked < 64;) {
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || !text[i])) ++i;
    const size_t start = i;
    while (i < size && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' && text[i]) ++i;
    if (i == start || i - start > 40) continue;
    const std::string key(text + start, i - start);
    const int v = ini_get_int(key.c_str());
    if (v != kIniAbsent && (v < 0 || v > 0x7FFFFFFF)) std::abort();
    if (pairs == 0 && v != kIniAbsent) std::abort();
    ++checked;
  }
  for (const char *key : {"FULLSCREEN", "NR_SCREEN", "NOT_USE_IOB", "LOG_ON", "DEVELOP_MODE"}) {
    const int v = ini_get_int(key);
    if (v != kIniAbsent && v < 0) std::abort();
  }
  return 0;
}
