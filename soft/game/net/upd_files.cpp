// The update's folder and file helpers, over the platform's folder layer.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "net/update.h"
#include "platform/os/drives.h"
#include "platform/os/folders.h"

// Splits at the last slash, which stays with the folder: "a/b.dat" gives "a/" and "b.dat". Returns
// 1 for an empty name after a slash or one that does not fit. Without a slash folder_out is left
// untouched, so the caller must set it beforehand.
int upd_split_path(const char *path, char *name_out, char *folder_out, int max_name) {
  const char *slash = std::strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  const size_t name_len = std::strlen(name);
  if (slash && name_len == 0) return 1;
  if (static_cast<int64_t>(name_len) + (slash ? 1 : 0) > max_name) return 1;
  std::memcpy(name_out, name, name_len + 1);
  if (slash) {
    const size_t folder_len = static_cast<size_t>(slash - path) + 1;
    std::memcpy(folder_out, path, folder_len);
    folder_out[folder_len] = '\0';
  }
  return 0;
}

// Results 0 and 1 of os_make_dir both count as success. When the parent is missing, the recursive
// form makes it first, then tries this folder once more.
int upd_make_dirs(const char *path, int recursive) {
  std::string p = path;
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return 1;
  const std::string host = os_host_path(p.c_str());
  int err = os_make_dir(host);
  if (err == 0 || err == 1) return 0;
  if (!recursive) return 1;
  if (err == ENOENT) {
    size_t cut = p.rfind('/');
    if (cut == std::string::npos || cut == 0) return err;
    int parent = upd_make_dirs(p.substr(0, cut).c_str(), 1);
    if (parent != 0) return parent;
    err = os_make_dir(host);
    return err == 0 || err == 1 ? 0 : err;
  }
  return err;
}

int upd_copy_tree(const char *dest, const char *src) {
  std::string d = os_host_path(dest), s = os_host_path(src);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  // Refuses a destination equal to or inside the source. For source "E:/a", "E:/a/b" is refused,
  // while "E:/ab" passes because the next character is no slash.
  if (d.compare(0, s.size(), s) == 0 && (d.size() == s.size() || d[s.size()] == '/')) return 1;
  if (os_path_kind(s) != 1) return 1;
  if (upd_make_dirs(d.c_str(), 1) != 0) return 1;
  std::vector<os_dir_entry> entries;
  if (!os_list_dir(s, &entries)) return 1;
  for (const auto &e : entries) {
    const std::string from = s + "/" + e.name, to = d + "/" + e.name;
    if (e.is_link) continue;  // never followed, never copied
    if (e.is_dir)
      upd_copy_tree(to.c_str(), from.c_str());
    else if (os_path_kind(to) == 0)
      os_copy_file(from, to);
  }
  return 0;
}

// Returns 1 on success and 0 on failure, the reverse of the folder helpers above.
int upd_copy_file(const char *path, const char *folder) {
  const char *slash = std::strrchr(path, '/');
  std::string dest = os_host_path(folder);
  if (!dest.empty() && dest.back() != '/') dest += '/';
  dest += slash ? slash + 1 : path;
  return os_copy_file(os_host_path(path), dest) ? 1 : 0;
}

// Copies from both files' current positions and returns the bytes written in whole chunks; a
// result below n means end of file or an error.
int64_t upd_copy_bytes(std::FILE *dest, std::FILE *src, int64_t n) {
  int64_t done = 0;
  char buf[65536];
  while (done < n) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(n - done, sizeof buf));
    const size_t got = std::fread(buf, 1, want, src);
    if (got == 0) break;
    if (std::fwrite(buf, 1, got, dest) != got) break;
    done += static_cast<int64_t>(got);
  }
  return done;
}
