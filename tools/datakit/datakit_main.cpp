// datakit --out <root>: writes the whole synthetic data set; --only <name> runs one writer.
#include "tools/datakit/datakit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

namespace {
std::vector<std::pair<std::string, datakit_fn>> &writers() {
  static std::vector<std::pair<std::string, datakit_fn>> w;
  return w;
}
}  // namespace

datakit_registrar::datakit_registrar(const char *name, datakit_fn fn) {
  for (auto &w : writers()) {
    if (w.first == name) {
      std::fprintf(stderr, "datakit: writer \"%s\" registered twice\n", name);
      std::abort();
    }
  }
  writers().emplace_back(name, fn);
}

bool datakit_write_file(const std::filesystem::path &path, const void *data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
    return false;
  }
  f.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

bool datakit_write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  return datakit_write_file(path, bytes.data(), bytes.size());
}

bool datakit_write_text(const std::filesystem::path &path, const std::string &text) {
  return datakit_write_file(path, text.data(), text.size());
}

int main(int argc, char **argv) {
  datakit_context ctx;
  const char *only = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) ctx.root = argv[++i];
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: datakit --out <root> [--only <writer>]\n");
      return 2;
    }
  }
  if (ctx.root.empty()) {
    std::fprintf(stderr, "usage: datakit --out <root> [--only <writer>]\n");
    return 2;
  }
  auto list = writers();
  std::sort(list.begin(), list.end());
  int failed = 0;
  for (auto &[name, fn] : list) {
    if (only && name != only) continue;
    int r = fn(ctx);
    std::printf("datakit: %-16s %s\n", name.c_str(), r == 0 ? "written" : "FAILED");
    if (r != 0) failed = 1;
  }
  return failed;
}
