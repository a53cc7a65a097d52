// The data kit's writer registry and file helpers. Each format's writer registers once with
// DATAKIT_WRITER; datakit runs them all, in name order, into one installed tree.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct datakit_context {
  std::filesystem::path root;  // installed tree: HALBERN.INI here, programs in bin/, data in data/
  std::filesystem::path data_dir() const { return root / "data"; }
  std::filesystem::path soft_dir() const { return root; }
};

using datakit_fn = int (*)(const datakit_context &);  // 0 written, negative on failure

struct datakit_registrar {
  datakit_registrar(const char *name, datakit_fn fn);
};
#define DATAKIT_WRITER(name, fn) static datakit_registrar datakit_reg_##fn(name, fn)

// Writes bytes to a file, creating its folders; false (and a message on stderr) on failure.
bool datakit_write_file(const std::filesystem::path &path, const void *data, size_t size);
bool datakit_write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
bool datakit_write_text(const std::filesystem::path &path, const std::string &text);
