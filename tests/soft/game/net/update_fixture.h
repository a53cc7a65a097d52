// Small file helpers of the update's tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reads a whole file into a string, bytes unchanged, or writes one after making its parent
// folders; a file that cannot be opened reads as an empty string.
inline std::string upd_test_slurp(const std::filesystem::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void upd_test_write(const std::filesystem::path &p, const std::vector<uint8_t> &bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
