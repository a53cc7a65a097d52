// ROM CHECK's line step over an arbitrary list line, below a scratch root holding two files: a
// line never leads outside the root, and the parsed fields stay in their buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/drives.h"
#include "testmode/test_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string root_host;
  if (root_host.empty()) {
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fuzz_rom_check_line";
    std::filesystem::create_directories(scratch / "J42/root/base");
    for (const char *f : {"J42/root/a.bin", "J42/root/base/b.bin"})
      if (std::FILE *out = std::fopen((scratch / f).c_str(), "wb")) {
        std::fputs("rom check fuzz\n", out);
        std::fclose(out);
      }
    setenv("HB_DRIVES", ("D=" + scratch.string()).c_str(), 1);
    os_drives_reload();
    root_host = (scratch / "J42/root/").string();
  }
  std::string line(reinterpret_cast<const char *>(data), size);
  line = line.substr(0, std::strlen(line.c_str()));
  rom_line_result r;
  const int code = rom_check_line(line.c_str(), "D:\\J42\\root\\", &r);
  if (code == kRomLineFine || code == kRomLineMissing || code == kRomLineCrc) {
    const std::string host = os_host_path(r.full_path);
    if (host.compare(0, root_host.size(), root_host) != 0 || host.find("/../") != std::string::npos ||
        (host.size() >= 3 && host.compare(host.size() - 3, 3, "/..") == 0))
      std::abort();
  }
  return 0;
}
