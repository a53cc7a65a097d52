// The merge writer of the ".flst" file lists: the cabinet list with a package's files put in.
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "net/update.h"
#include "netpatch/crc16.h"
#include "netpatch/flst.h"
#include "platform/os/drives.h"
#include "platform/os/folders.h"

namespace {

constexpr int kMaxName = 72;
constexpr size_t kCrcBuffer = 33554432;  // 32 MB, halved after each failure
constexpr int kCabinetLine = 255;

struct pair_row {
  std::string name, folder;
};

// Size and CRC of a listed file: 1 done, 0 the file is missing, -1 its CRC cannot be had.
int file_facts(const pair_row &p, int64_t *size, uint16_t *crc) {
  const std::string host = os_host_path((p.folder + p.name).c_str());
  *size = os_file_size(host);
  if (*size < 0) return 0;
  for (size_t chunk = kCrcBuffer; chunk >= 4; chunk /= 2)
    if (netpatch_crc16_calc_file_alloc(crc, host.c_str(), chunk) == 0) return 1;
  return -1;
}

void write_line(std::FILE *f, const pair_row &p, int64_t size, uint16_t crc, const char *tail) {
  std::fprintf(f, "%s,%s,%lld,%d%s\n", p.name.c_str(), p.folder.c_str(), static_cast<long long>(size),
               static_cast<int>(crc), tail);
}

}  // namespace

int flst_merge_write(const char *new_list_path, const char *rows, int count, int row_size,
                     const char *cabinet_list_path) {
  // 1. The package's files as (name, folder); row 0 is the contents list itself, an empty row
  // an entry without a file.
  std::vector<pair_row> pairs;
  for (int i = 1; i < count; i++) {
    const char *row = rows + static_cast<size_t>(i) * static_cast<size_t>(row_size);
    const std::string text(row, strnlen(row, static_cast<size_t>(row_size)));
    if (text.empty()) continue;
    char name[kMaxName + 1] = {}, folder[1024] = {};
    if (upd_split_path(text.c_str(), name, folder, kMaxName) != 0) {
      sys_log("flst: row %d \"%s\" has no file name\n", i, text.c_str());
      return 1;
    }
    pairs.push_back({name, folder});
  }
  // 2. The header, with a placeholder count overwritten at the end.
  std::FILE *out = std::fopen(os_host_path(new_list_path).c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "!%49s\n# filename,path,size,crc\n", "");
  int lines = 2;
  // 3.
  std::FILE *cab = std::fopen(os_host_path(cabinet_list_path).c_str(), "r");
  if (!cab) {
    std::fclose(out);
    return 2;
  }
  // 4. The cabinet's lines, a package file's line replacing its own.
  int result = 0;
  std::string line;
  for (int c = 0; result == 0;) {
    line.clear();
    while ((c = std::fgetc(cab)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (line.empty() && c == EOF) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    if (line.size() > static_cast<size_t>(kCabinetLine)) {
      sys_log("flst: %s: a line of %zu characters dropped\n", cabinet_list_path, line.size());
      continue;
    }
    const std::string first = line.substr(0, line.find(','));
    auto it = pairs.begin();
    while (it != pairs.end() && it->name != first) ++it;
    if (it == pairs.end()) {
      std::fprintf(out, "%s\n", line.c_str());
      lines++;
      continue;
    }
    int64_t size = 0;
    uint16_t crc = 0;
    const int facts = file_facts(*it, &size, &crc);
    if (facts < 0) result = -101;
    if (facts <= 0) continue;  // a missing file's line is dropped; its pair stays
    write_line(out, *it, size, crc, "");
    lines++;
    pairs.erase(it);
  }
  // 5. The package's new files.
  for (size_t i = 0; result == 0 && i < pairs.size(); i++) {
    int64_t size = 0;
    uint16_t crc = 0;
    const int facts = file_facts(pairs[i], &size, &crc);
    if (facts < 0) result = -101;
    if (facts <= 0) continue;
    write_line(out, pairs[i], size, crc, ",new");
    lines++;
  }
  std::fclose(cab);
  // 6. The count over the placeholder.
  if (result == 0) {
    std::fseek(out, 0, SEEK_SET);
    std::fprintf(out, "!%d%s", lines, ",");
  }
  if (std::fclose(out) != 0 && result == 0) result = 1;
  return result;
}
