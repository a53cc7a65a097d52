// Manifest parsing for the sound bank.
#include "platform/sound/sound_manifest.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace {

// Splits a line into whitespace-separated fields; stops at '#'.
std::vector<std::string> split_fields(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
      ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A decimal integer within lo..hi, the whole field.
bool parse_int(const std::string &s, long lo, long hi, int *out) {
  if (s.empty() || s.size() > 10) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    i = 1;
  }
  if (i >= s.size()) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

void add_error(std::vector<std::string> *errors, int line_no, const char *what) {
  if (!errors) return;
  char buf[128];
  std::snprintf(buf, sizeof buf, "line %d: %s", line_no, what);
  errors->emplace_back(buf);
}

}  // namespace

bool sound_file_name_ok(const std::string &file) {
  if (file.empty() || file.size() > 200 || file.front() == '/' || file.back() == '/') return false;
  size_t seg_start = 0;
  for (size_t i = 0; i <= file.size(); ++i) {
    if (i == file.size() || file[i] == '/') {
      std::string seg = file.substr(seg_start, i - seg_start);
      if (seg.empty() || seg == "." || seg == "..") return false;
      seg_start = i + 1;
      continue;
    }
    char c = file[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<sound_entry> sound_parse_manifest(const std::string &text,
                                              std::vector<std::string> *errors) {
  std::vector<sound_entry> entries;
  std::set<std::pair<int, int>> seen;
  int line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    ++line_no;
    if (end - pos > kSoundMaxLine) {
      add_error(errors, line_no, "line too long");
      pos = end + 1;
      continue;
    }
    std::vector<std::string> f = split_fields(text.substr(pos, end - pos));
    pos = end + 1;
    if (f.empty()) continue;
    if (f.size() != 5) {
      add_error(errors, line_no, "expected: kind id file loop volume");
      continue;
    }
    sound_entry e{};
    if (f[0] == "se") e.kind = sound_kind::se;
    else if (f[0] == "bgm") e.kind = sound_kind::bgm;
    else {
      add_error(errors, line_no, "kind is not se or bgm");
      continue;
    }
    int loop = 0;
    if (!parse_int(f[1], 1, kSoundMaxId, &e.id)) {
      add_error(errors, line_no, "id out of range 1..65535");
      continue;
    }
    if (!sound_file_name_ok(f[2])) {
      add_error(errors, line_no, "file is not a plain relative path");
      continue;
    }
    if (!parse_int(f[3], 0, 1, &loop)) {
      add_error(errors, line_no, "loop is not 0 or 1");
      continue;
    }
    if (!parse_int(f[4], 0, 100, &e.volume)) {
      add_error(errors, line_no, "volume out of range 0..100");
      continue;
    }
    e.file = f[2];
    e.loop = loop != 0;
    if (!seen.insert({static_cast<int>(e.kind), e.id}).second) {
      add_error(errors, line_no, "duplicate id, first entry kept");
      continue;
    }
    if (static_cast<int>(entries.size()) >= kSoundMaxEntries) {
      add_error(errors, line_no, "too many entries, rest ignored");
      break;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}
