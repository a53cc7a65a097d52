// Folder operations on host paths: listing, creation, copy, removal and rename, and the checked
// forms that work below a root without following a link in any component under it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct os_dir_entry {
  std::string name;
  bool is_dir;   // a real folder (a link is never one)
  bool is_link;
};

// The entries of a folder ("." and ".." left out), sorted by name. false when it cannot be read.
bool os_list_dir(const std::string &folder, std::vector<os_dir_entry> *out);
// 1 a folder, 2 a regular file, 3 a link, 4 something else, 0 missing (no link is followed).
int os_path_kind(const std::string &path);
// The size of a regular file, -1 when it is none.
int64_t os_file_size(const std::string &path);
// Creates one folder: 0 made, 1 it exists already (as a folder), else the errno.
int os_make_dir(const std::string &path);
// Copies a regular file (no link followed at the source; the target is replaced atomically
// through a temporary beside it). false on any failure, nothing left half-written.
bool os_copy_file(const std::string &src, const std::string &dst);
// Renames (replacing a file at `to`, never a folder). false on failure.
bool os_rename(const std::string &from, const std::string &to);
// Removes a file or a whole folder tree; links are removed, never followed. true when nothing
// is left.
bool os_remove_tree(const std::string &path);

// `rel` ("a/b/c", no empty, "." or ".." component) below `root`: true when no component of it is
// a link and every component but the last, when present, is a folder. With `make`, missing
// folders are created, the last component included.
bool os_check_under(const std::string &root, const std::string &rel, bool make);
// fopen ("rb", "wb", "r+b") that refuses a link as the last component; "wb" creates or empties.
std::FILE *os_fopen_nofollow(const std::string &path, const char *mode);
