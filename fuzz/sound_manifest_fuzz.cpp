// Fuzzes the sound bank's manifest parser: any text gives checked entries, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound/sound_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> errors;
  for (const sound_entry &e : sound_parse_manifest(text, &errors)) {
    if (e.id < 1 || e.id > kSoundMaxId || e.volume < 0 || e.volume > 100 || !sound_file_name_ok(e.file))
      std::abort();
  }
  return 0;
}
