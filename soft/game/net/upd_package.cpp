// Update packages: the layout check, the contents list and its name rules, and the verified
// unpack into a staging folder.
#include <cstring>
#include <set>

#include "lud3lib/md5.h"
#include "net/update_local.h"
#include "netpatch/crc16.h"
#include "netpatch/slide.h"
#include "platform/os/folders.h"

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters.
uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Spells out ASCII ranges so the locale has no say. Slash is absent because upd_rel_path_ok treats
// it as a separator; colon, backslash and space are refused.
bool safe_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// Copies entry bytes [from, to) of the package into `piece` with its CRC field zeroed; the
// stored CRC into *crc.
bool extract_piece(std::FILE *pkg, uint32_t from, uint32_t to, const std::string &piece, uint32_t *crc) {
  std::FILE *out = os_fopen_nofollow(piece, "wb");
  if (!out) return false;
  bool ok = std::fseek(pkg, static_cast<long>(from), SEEK_SET) == 0;
  uint8_t buf[65536];
  for (uint32_t at = from; ok && at < to;) {
    const size_t want = std::min<size_t>(to - at, sizeof buf);
    const size_t got = std::fread(buf, 1, want, pkg);
    if (got != want) {
      ok = false;
      break;
    }
    // upd_read_layout guarantees at least 16 bytes per entry, so the first chunk holds both words.
    if (at == from) {  // the entry's first 8 bytes: 4 unread, then its CRC
      *crc = le32(buf + 4);
      // The CRC is calculated over the piece with this field zero, so it must be cleared before
      // the chunk is written.
      std::memset(buf + 4, 0, 4);
    }
    ok = std::fwrite(buf, 1, got, out) == got;
    at += static_cast<uint32_t>(got);
  }
  // The close comes first in the expression so that it runs even after a failure, and a late write
  // error still counts.
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

// Extracts entry i, checks its CRC and decodes it into `dest`. false with *why.
bool unpack_entry(std::FILE *pkg, const upd_layout &lay, uint32_t i, const std::string &piece,
                  const std::string &dest, std::string *why) {
  uint32_t stored = 0;
  if (!extract_piece(pkg, lay.offsets[i], lay.offsets[i + 1], piece, &stored)) {
    *why = "entry " + std::to_string(i) + " cannot be extracted";
    return false;
  }
  const int crc = netpatch_crc16_calc_file(piece.c_str());
  // The sign is tested before the cast; otherwise a result of -1 would match a stored 0xFFFFFFFF.
  if (crc < 0 || static_cast<uint32_t>(crc) != stored) {
    *why = "entry " + std::to_string(i) + ": CRC mismatch";
    return false;
  }
  const int r = Slide_decode_from_file_to_file_offset(dest.c_str(), 8, piece.c_str());
  if (r < 0) {
    *why = "entry " + std::to_string(i) + ": cannot be decoded (" + std::to_string(r) + ")";
    // A failed decode may leave partial output behind, which must not pass for an unpacked file.
    os_remove_tree(dest);
    return false;
  }
  return true;
}

// An empty file succeeds with empty text; upd_parse_contents then refuses it, since a package has
// at least one entry.
bool read_text(const std::string &path, std::string *out) {
  std::FILE *f = os_fopen_nofollow(path, "rb");
  if (!f) return false;
  out->clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  std::fclose(f);
  return true;
}

}  // namespace

// Reads the total, CRC and entry count from header words 0, 1 and 3, then the offset table. It
// leaves the CRC unchecked; upd_unpack_step compares it later.
bool upd_read_layout(std::FILE *f, int64_t size, upd_layout *out, std::string *why) {
  uint8_t head[16];
  if (size < 16 || size > kUpdMaxPackageBytes || std::fseek(f, 0, SEEK_SET) != 0 ||
      std::fread(head, 1, 16, f) != 16) {
    *why = "no 16-byte header";
    return false;
  }
  out->total = le32(head);
  out->crc = le32(head + 4);
  out->count = le32(head + 12);
  // Once the total equals the real size, the later bounds against total also hold for the file.
  if (out->total != size) {
    *why = "total " + std::to_string(out->total) + " is not the file size " + std::to_string(size);
    return false;
  }
  // The count must be bounded before it sizes the table.
  if (out->count < 1 || out->count > static_cast<uint32_t>(kUpdMaxEntries)) {
    *why = "entry count " + std::to_string(out->count) + " out of range";
    return false;
  }
  const uint32_t table_end = 16 + 4 * out->count;
  std::vector<uint8_t> table(4 * out->count);
  if (table_end > out->total || std::fread(table.data(), 1, table.size(), f) != table.size()) {
    *why = "offset table past the file";
    return false;
  }
  // One extra slot holds the total, so entry i always spans offsets[i] to offsets[i + 1], the last
  // one included. With total 200 and offsets 24 and 100, the list is 24, 100, 200 and the entries
  // take 76 and 100 bytes.
  out->offsets.assign(out->count + 1, out->total);
  for (uint32_t i = 0; i < out->count; i++) out->offsets[i] = le32(&table[4 * i]);
  if (out->offsets[0] < table_end) {
    *why = "entry 0 overlaps the offset table";
    return false;
  }
  for (uint32_t i = 0; i < out->count; i++) {
    const uint32_t from = out->offsets[i], to = out->offsets[i + 1];
    // The order test comes first because the unsigned subtraction would wrap. Ascending offsets
    // that end at the total keep every entry inside the file.
    if (to < from || to - from < 16) {
      *why = "entry " + std::to_string(i) + " spans " + std::to_string(from) + ".." + std::to_string(to);
      return false;
    }
  }
  return true;
}

// Accepts only relative paths made of plain components. A leading, trailing or doubled slash
// yields an empty component and is refused, as is "a/../b".
bool upd_rel_path_ok(const std::string &rel) {
  if (rel.empty()) return false;
  size_t start = 0;
  // Runs one past the last character so that the final component is checked too.
  for (size_t i = 0; i <= rel.size(); i++) {
    if (i == rel.size() || rel[i] == '/') {
      const std::string comp = rel.substr(start, i - start);
      if (comp.empty() || comp == "." || comp == "..") return false;
      start = i + 1;
    } else if (!safe_char(rel[i])) {
      return false;
    }
  }
  return true;
}

// Drops the last 7 characters, whatever they are: "update1.packed" gives "update1". Returns an
// empty string for an unusable name. The remainder is checked again because the cut can expose
// "..", and "tmp" is refused because the work folder has that name under the update root.
std::string upd_package_name(const std::string &file_name) {
  if (file_name.size() <= 7 || file_name.find('/') != std::string::npos || !upd_rel_path_ok(file_name)) return {};
  std::string p = file_name.substr(0, file_name.size() - 7);
  if (p == "tmp" || !upd_rel_path_ok(p)) return {};
  return p;
}

// Builds one row per package entry, so that a row's index is its entry number. Blank lines and #
// lines take no row; a nameless entry takes an empty one. On success rows holds exactly count
// items, which upd_unpack_step relies on when indexing.
bool upd_parse_contents(const std::string &text, uint32_t count, const std::string &package_folder,
                        std::vector<std::string> *rows, std::string *why) {
  rows->clear();
  std::set<std::string> names;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string raw = text.substr(pos, end - pos);  // with its line feed, when it has one
    pos = end;
    std::string body = raw;
    if (!body.empty() && body.back() == '\n') body.pop_back();
    if (!body.empty() && body.back() == '\r') body.pop_back();
    if (body.size() > 259) {
      *why = "contents line " + std::to_string(rows->size()) + " longer than 259 characters";
      return false;
    }
    if (raw.size() == 1 || raw[0] == '\n' || raw[0] == '#') continue;
    std::string name;
    if (raw[0] == '\t') {
      size_t t = raw.find_first_not_of('\t');
      // Only tabs, one character and a line feed make a nameless entry: "\t0\n" adds an empty row,
      // while "\t\n" is skipped.
      if (t == std::string::npos || t + 1 >= raw.size() || raw[t + 1] != '\n') continue;
      name.clear();  // an entry without a file
    } else {
      name = body;
    }
    const size_t row = rows->size();
    if (row >= count) {
      *why = "contents list holds more rows than the " + std::to_string(count) + " entries";
      return false;
    }
    // Row 0 stands for the contents list itself, which is unpacked to a fixed path, so its name is
    // never used as one.
    if (row > 0 && !name.empty()) {
      if (!upd_rel_path_ok(name)) {
        *why = "contents row " + std::to_string(row) + " \"" + name + "\" is not a safe name";
        return false;
      }
      // Using >= leaves room for the terminator in the fixed-size row of the file list.
      if (package_folder.size() + name.size() >= static_cast<size_t>(kUpdRowSize)) {
        *why = "contents row " + std::to_string(row) + " does not fit its row";
        return false;
      }
      const std::string base = name.substr(name.rfind('/') + 1);
      // Names must differ in their last component, not just their path: "a/x.bin" and "b/x.bin"
      // clash. The install also replaces its recorded rows by that component.
      if (!names.insert(base).second) {
        *why = "contents row " + std::to_string(row) + " repeats the name \"" + base + "\"";
        return false;
      }
    }
    rows->push_back(name);
  }
  if (rows->size() != count) {
    *why = "contents list has " + std::to_string(rows->size()) + " rows for " + std::to_string(count) + " entries";
    return false;
  }
  return true;
}

// Returns 32 lower-case hex digits, or an empty string when the file cannot be opened or read.
std::string upd_file_md5(const std::string &host_path) {
  std::FILE *f = os_fopen_nofollow(host_path, "rb");
  if (!f) return {};
  lud_md5_state st;
  lud_md5_init(&st);
  std::vector<uint8_t> buf(1 << 20);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) lud_md5_update(&st, buf.data(), n);
  // A read error ends the loop just as end of file does, so it has to be asked for before the
  // close.
  const bool err = std::ferror(f) != 0;
  std::fclose(f);
  if (err) return {};
  uint8_t d[16];
  lud_md5_final(&st, d);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) out += kHex[b >> 4], out += kHex[b & 15];
  return out;
}

// Does one piece of work per call: 0 means call again, 1 done, -1 failed with a reason. The caller
// supplies an existing work folder and an empty *why, and drops the job after a nonzero result. On
// success the staging folder and rows are left for the caller to take.
int upd_unpack_step(upd_unpack_job &j, std::string *why) {
  const std::string piece = j.work_host + "/tmp_lz_file.tmplz";
  bool ok = true;
  switch (j.level) {
    case 0: {  // open, MD5, layout, whole-file CRC with its own field 0
      j.rows.clear();
      if (!j.md5_hex.empty()) {
        // The MD5 covers the file as delivered, so it must be taken before the CRC field is
        // overwritten below.
        std::string have = upd_file_md5(j.package_host), want;
        for (char c : j.md5_hex) want += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        if (have != want) {
          *why = "MD5 " + (have.empty() ? std::string("unreadable") : have) + " is not the listed " + want;
          ok = false;
          break;
        }
      }
      j.pkg = os_fopen_nofollow(j.package_host, "r+b");
      if (!j.pkg) {
        *why = "cannot be opened";
        ok = false;
        break;
      }
      ok = upd_read_layout(j.pkg, os_file_size(j.package_host), &j.lay, why);
      if (ok) {
        static const uint8_t zero[4] = {};
        // This changes the package on disk, so the job needs a disposable copy; the stored CRC
        // survives only in j.lay. The flush is needed because the CRC routine opens the file by
        // name and would miss buffered bytes.
        ok = std::fseek(j.pkg, 4, SEEK_SET) == 0 && std::fwrite(zero, 1, 4, j.pkg) == 4 && std::fflush(j.pkg) == 0;
        const int crc = ok ? netpatch_crc16_calc_file(j.package_host.c_str()) : -1;
        if (crc < 0 || static_cast<uint32_t>(crc) != j.lay.crc) {
          *why = "package CRC mismatch";
          ok = false;
        }
      }
      j.level = 1;
      break;
    }
    case 1: {  // entry 0: the contents list, into a fresh staging folder
      const std::string list = j.work_host + "/pack_list.mplst";
      os_remove_tree(list);
      os_remove_tree(j.stage_host);
      // The folder was just removed, so anything but a newly made one is a failure.
      if (os_make_dir(j.stage_host) != 0) {
        *why = "staging folder cannot be made";
        ok = false;
        break;
      }
      std::string text;
      ok = unpack_entry(j.pkg, j.lay, 0, piece, list, why) && read_text(list, &text) &&
           upd_parse_contents(text, j.lay.count, j.package_folder, &j.rows, why);
      j.entry = 1;
      j.level = 2;
      break;
    }
    case 2: {  // one entry a step
      if (j.entry >= j.lay.count) {
        j.level = 3;
        break;
      }
      // Advances before unpacking; entries start at 1 because entry 0 was the list.
      const uint32_t i = j.entry++;
      const std::string &name = j.rows[i];
      if (name.empty()) {  // checked and decoded, never kept
        const std::string scratch = j.work_host + "/tmp_unnamed.tmplz";
        ok = unpack_entry(j.pkg, j.lay, i, piece, scratch, why);
        os_remove_tree(scratch);
        break;
      }
      const size_t cut = name.rfind('/');
      // Makes the name's subfolders under the staging folder before the file is decoded into them.
      if (cut != std::string::npos && !os_check_under(j.stage_host, name.substr(0, cut), true)) {
        *why = "entry " + std::to_string(i) + ": folder of \"" + name + "\" cannot be made";
        ok = false;
        break;
      }
      ok = unpack_entry(j.pkg, j.lay, i, piece, j.stage_host + "/" + name, why);
      break;
    }
    default:
      break;
  }
  // Finished and failed jobs both fall through to the shared cleanup.
  if (ok && j.level < 3) return 0;
  if (j.pkg) std::fclose(j.pkg);
  j.pkg = nullptr;
  os_remove_tree(piece);
  if (!ok) {
    // read_text gives no reason of its own, so an empty one here means it failed.
    if (why->empty()) *why = "contents list cannot be read";
    os_remove_tree(j.stage_host);
    j.rows.clear();
    j.level = 4;
    return -1;
  }
  return 1;
}

// Runs the same steps to the end in one blocking call. On failure the returned rows are empty, as
// the last step clears them.
bool upd_unpack_package(const std::string &package_host, const std::string &work_host,
                        const std::string &stage_host, const std::string &package_folder,
                        const std::string &md5_hex, std::vector<std::string> *rows, std::string *why) {
  upd_unpack_job j;
  j.package_host = package_host, j.work_host = work_host, j.stage_host = stage_host;
  j.package_folder = package_folder, j.md5_hex = md5_hex;
  why->clear();
  int r;
  while ((r = upd_unpack_step(j, why)) == 0) {}
  *rows = j.rows;
  return r == 1;
}
