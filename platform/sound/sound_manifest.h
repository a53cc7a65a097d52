// The sound bank's manifest: parsing its text into entries (no audio here).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class sound_kind : uint8_t { se, bgm };

struct sound_entry {
  sound_kind kind;
  int id;             // 1..kSoundMaxId
  std::string file;   // relative to the bank dir, checked: no "..", no absolute path
  bool loop;
  int volume;         // 0..100 percent of full
};

constexpr int kSoundMaxId = 65535;
constexpr int kSoundMaxEntries = 4096;
constexpr size_t kSoundMaxLine = 512;
constexpr size_t kSoundMaxManifest = 1 << 20;

// Parses manifest text. Bad lines (with their line number) and duplicate ids (the first entry
// stays) go to errors and are skipped; at most kSoundMaxEntries entries are kept.
std::vector<sound_entry> sound_parse_manifest(const std::string &text,
                                              std::vector<std::string> *errors);
// True when file is a safe relative path: [A-Za-z0-9_.-] segments joined by '/', no "." or ".."
// segment, no leading '/', at most 200 characters.
bool sound_file_name_ok(const std::string &file);
