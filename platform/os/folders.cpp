// Folder operations over POSIX: lstat-based so that a link is never taken for what it names.
#include "platform/os/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

bool os_list_dir(const std::string &folder, std::vector<os_dir_entry> *out) {
  out->clear();
  DIR *d = opendir(folder.c_str());
  if (!d) return false;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    int kind = os_path_kind(folder + "/" + name);
    out->push_back({name, kind == 1, kind == 3});
  }
  closedir(d);
  std::sort(out->begin(), out->end(), [](const os_dir_entry &a, const os_dir_entry &b) { return a.name < b.name; });
  return true;
}

int os_path_kind(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return 3;
  if (S_ISDIR(st.st_mode)) return 1;
  if (S_ISREG(st.st_mode)) return 2;
  return 4;
}

int64_t os_file_size(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int os_make_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err == EEXIST && os_path_kind(path) == 1) return 1;
  return err;
}

bool os_copy_file(const std::string &src, const std::string &dst) {
  int in = open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  const std::string tmp = dst + ".part";
  unlink(tmp.c_str());
  int outfd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (outfd < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      ssize_t w = write(outfd, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    if (!ok) break;
  }
  close(in);
  ok = close(outfd) == 0 && ok;
  ok = ok && rename(tmp.c_str(), dst.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool os_rename(const std::string &from, const std::string &to) {
  if (os_path_kind(to) == 1) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

bool os_remove_tree(const std::string &path) {
  int kind = os_path_kind(path);
  if (kind == 0) return true;
  if (kind == 1) {
    std::vector<os_dir_entry> entries;
    os_list_dir(path, &entries);
    for (auto &e : entries) os_remove_tree(path + "/" + e.name);
    return rmdir(path.c_str()) == 0;
  }
  return unlink(path.c_str()) == 0;
}

bool os_check_under(const std::string &root, const std::string &rel, bool make) {
  int dirfd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return false;
  bool ok = true;
  size_t pos = 0;
  while (ok && pos < rel.size()) {
    size_t end = rel.find('/', pos);
    const bool last = end == std::string::npos || end + 1 >= rel.size();
    if (end == std::string::npos) end = rel.size();
    const std::string comp = rel.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty() || comp == "." || comp == "..") {
      ok = false;
      break;
    }
    struct stat st;
    if (fstatat(dirfd, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        ok = false;
        break;
      }
      if (!make) break;  // nothing below a missing component can be a link
      if (mkdirat(dirfd, comp.c_str(), 0777) != 0 && errno != EEXIST) {
        ok = false;
        break;
      }
    } else if (S_ISLNK(st.st_mode) || (!S_ISDIR(st.st_mode) && (!last || make))) {
      ok = false;
      break;
    }
    if (last && !make) break;
    int next = openat(dirfd, comp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dirfd);
    dirfd = next;
    ok = dirfd >= 0;
  }
  if (dirfd >= 0) close(dirfd);
  return ok;
}

std::FILE *os_fopen_nofollow(const std::string &path, const char *mode) {
  const std::string m = mode;
  int flags = O_NOFOLLOW | O_CLOEXEC;
  if (m == "rb")
    flags |= O_RDONLY;
  else if (m == "wb")
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
  else if (m == "r+b")
    flags |= O_RDWR;
  else
    return nullptr;
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE *f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}
