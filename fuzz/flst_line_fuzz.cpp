// File-list lines and the line trimmer on arbitrary text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "netpatch/flst.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string line(reinterpret_cast<const char *>(data), size);
  char path[256], name[256];
  int a = 0, b = 0;
  np_parse_flst(path, name, &a, &b, line.c_str());
  if (size > 0) {
    auto exact = std::make_unique<char[]>(size);  // no terminator: the trimmer must stay inside
    std::memcpy(exact.get(), data, size);
    hb_chomp(exact.get(), static_cast<int>(size > 4096 ? 4096 : size));
  }
  return 0;
}
