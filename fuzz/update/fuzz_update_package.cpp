// Update packages from outside: the first byte picks the reader. 0: the bytes as a package file
// (header and offsets checked, then the verified unpack into a staging folder); 3: the same with
// its CRCs made right first, so that the contents list and the decoder are reached; 1: the bytes as a
// contents list (classification and name rules); 2: the bytes as a cabinet file list read by the
// merge writer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/update.h"
#include "net/update_local.h"
#include "netpatch/crc16.h"
#include <unistd.h>

namespace {

const std::string &work() {
  static const std::string w = [] {
    std::string d = std::filesystem::temp_directory_path() / ("fuzz_update_" + std::to_string(getpid()));
    std::filesystem::create_directories(d + "/pkg");
    std::FILE *f = std::fopen((d + "/pkg/a.bin").c_str(), "wb");
    if (f) std::fputs("file a", f), std::fclose(f);
    return d;
  }();
  return w;
}

void put32(std::vector<uint8_t> *v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Sets every entry's CRC and then the whole file's, where the layout allows.
void reseal(std::vector<uint8_t> *v, const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  upd_layout lay;
  std::string why;
  const bool ok = upd_read_layout(f, static_cast<int64_t>(v->size()), &lay, &why);
  std::fclose(f);
  if (!ok) return;
  for (uint32_t i = 0; i < lay.count; i++) {
    const uint32_t from = lay.offsets[i], to = lay.offsets[i + 1];
    put32(v, from + 4, 0);
    put32(v, from + 4, netpatch_crc16_calc(v->data() + from, to - from));
  }
  put32(v, 4, 0);
  put32(v, 4, netpatch_crc16_calc(v->data(), v->size()));
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 4;
  data++, size--;
  const std::string &w = work();
  if (kind == 0 || kind == 3) {
    const std::string pkg = w + "/p.hbpack";
    write_file(pkg, data, size);
    if (kind == 3) {
      std::vector<uint8_t> v(data, data + size);
      reseal(&v, pkg);
      write_file(pkg, v.data(), v.size());
    }
    std::vector<std::string> rows;
    std::string why;
    upd_unpack_package(pkg, w, w + "/stage", "E:/J42/hb_update/p/", {}, &rows, &why);
  } else if (kind == 1) {
    std::vector<std::string> rows;
    std::string why;
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (uint32_t count : {1u, 3u, 20u}) upd_parse_contents(text, count, "E:/J42/hb_update/p/", &rows, &why);
  } else if (kind == 2) {
    write_file(w + "/cab.flst", data, size);
    std::vector<char> rows(3 * 260, '\0');
    const std::string a = w + "/pkg/a.bin", b = w + "/pkg/b.bin";
    a.copy(&rows[260], 259);
    b.copy(&rows[520], 259);
    flst_merge_write((w + "/new.flst").c_str(), rows.data(), 3, 260, (w + "/cab.flst").c_str());
  }
  return 0;
}
