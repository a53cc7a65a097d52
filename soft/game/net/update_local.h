// Inside the online update: the package checks and the install into a staging folder, shared by
// the update thread, its tests, the fuzzer and the benchmark.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kUpdRowSize = 260;
constexpr int kUpdMaxEntries = 4096;                    // entries of one package, contents list included
constexpr int64_t kUpdMaxPackageBytes = 1LL << 30;      // the largest package the update takes

// The package file's layout, checked against its size: total = size, N in 1..cap, the offset
// table before the first entry, offsets strictly ascending, every entry at least 16 bytes.
struct upd_layout {
  uint32_t total = 0;
  uint32_t crc = 0;
  uint32_t count = 0;
  std::vector<uint32_t> offsets;  // N, then the total as the end of the last entry
};
// Reads and checks the header of an open package of `size` bytes: true, or false with *why.
bool upd_read_layout(std::FILE *f, int64_t size, upd_layout *out, std::string *why);

// A name safe to put below a folder: [A-Za-z0-9._/-] only, no empty, "." or ".." component.
bool upd_rel_path_ok(const std::string &rel);
// The package name of a package file name: its name less the last 7 characters; "" when that
// leaves nothing, the name is not a safe single component, or the result is "tmp".
std::string upd_package_name(const std::string &file_name);

// The contents list's rows, one per entry: row 0 the list's own line, "" an entry without a
// file. `package_folder` is the folder prefix that must fit a 260-character row with each name.
// true, or false with *why: a line over 259 characters, a row that does not fit, an unsafe or
// repeated name, or a row count other than `count`.
bool upd_parse_contents(const std::string &text, uint32_t count, const std::string &package_folder,
                        std::vector<std::string> *rows, std::string *why);

// One package being verified and unpacked, a step at a time: the file checks (MD5 when known,
// layout, whole-file CRC), entry 0 (the contents list) into a fresh staging folder `stage_host`,
// then one entry a step. `work_host` holds the piece and the contents list; `package_folder` is
// the game path the rows are checked against.
struct upd_unpack_job {
  std::string package_host, work_host, stage_host, package_folder, md5_hex;
  std::FILE *pkg = nullptr;
  upd_layout lay;
  std::vector<std::string> rows;
  uint32_t entry = 0;
  int level = 0;
};
// 0 working, 1 done with the rows, or -1 with *why naming the entry (the staging folder removed).
int upd_unpack_step(upd_unpack_job &job, std::string *why);

// All steps at once: verifies and unpacks the package at `package_host` into host folder
// `stage_host` (made fresh): layout, MD5 when `md5_hex` is not empty, whole-file CRC, each entry's CRC before its
// decode. `work_host` holds the piece and the contents list. `package_folder` is the game path
// the rows are checked against. true with the rows, or false with *why naming the entry.
bool upd_unpack_package(const std::string &package_host, const std::string &work_host,
                        const std::string &stage_host, const std::string &package_folder,
                        const std::string &md5_hex, std::vector<std::string> *rows, std::string *why);

// The lower-case hex MD5 of a file, "" when it cannot be read.
std::string upd_file_md5(const std::string &host_path);

// Every change of the status since the init, in order (tests read the trace).
std::vector<int> upd_status_trace();
