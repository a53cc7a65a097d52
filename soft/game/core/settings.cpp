// The settings block, its two copies on the fixed drives, load with per-section choice, and
// crash-safe saves.
//
// Write order: each copy is written to a temporary file, flushed, renamed over the old copy and
// its folder synced, copy 0 before copy 1. A kill at any moment therefore leaves every copy either
// old or new and whole. Copy 1 is written even when copy 0 failed, so while copy 0's drive fails
// (full, read-only, gone) copy 1 is the newer one; every save stamps a save time that only grows,
// and the load takes the copy with the later stamp first, section by section, falling back to the
// other copy for a section damaged in it.
#include "core/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "core/region.h"
#include "game/ranking_default.h"
#include "platform/os/drives.h"
#include "platform/os/file_commit.h"
#include "stage/difficulty.h"

namespace {
settings_block g_live;
settings_block g_write;          // the sealed image written to both copies
settings_block g_copy[2];        // the copies as read by the last load
int g_bad = 0;
std::mutex g_save_lock;          // one save at a time, whoever calls

std::mutex g_post_lock;
bool g_net_posted = false;
uint8_t g_net_post[kCfgNetworkOptionsSize];

constexpr int kHourRange = 24;  // offsets run to +-23:59:59

int section_ok(const settings_block &b, int s) {
  const cfg_section_layout &l = kCfgSection[s];
  return cfg_get_u16(&b, l.crc) == cfg_crc16(l.size, b.bytes + l.begin) &&
         b.bytes[l.marker] == l.marker_value;
}

// Reads copy n whole into out (at most 8192 bytes); its length, or -1 when it cannot be opened.
long read_copy(int n, settings_block *out) {
  char path[96];
  cfg_copy_path(n, path, sizeof path);
  std::FILE *f = os_fopen_regular(os_host_path(path).c_str(), "rb");
  if (!f) return -1;
  size_t got = std::fread(out->bytes, 1, kCfgSize, f);
  std::fclose(f);
  if (got != static_cast<size_t>(kCfgSize)) sys_log("settings: %s is short (%zu of %d bytes)\n", path, got, kCfgSize);
  return static_cast<long>(got);
}

void copy_section(settings_block *dst, const settings_block &src, int s) {
  const cfg_section_layout &l = kCfgSection[s];
  std::memcpy(dst->bytes + l.begin, src.bytes + l.begin, static_cast<size_t>(l.size) + 2);
}

int8_t s8(const settings_block *b, int off) { return static_cast<int8_t>(b->bytes[off]); }

uint32_t save_time(const settings_block &b) { return cfg_get_u32(&b, kCfgSaveTime); }

// Fields that later code uses as divisors, indexes or ranges: a bad one takes its default.
int g_fields_fixed = 0;  // fields the last load repaired
int g_stale_copy = 0;    // the last load met a copy that was missing, short or had a bad section

void repair_fields(settings_block *b, int good_mask) {
  settings_block d;
  cfg_fill_defaults(&d);
  auto fix = [&](int off, const char *what, bool is_signed = false) {
    ++g_fields_fixed;
    int was = is_signed ? static_cast<int8_t>(b->bytes[off]) : b->bytes[off];
    sys_log("settings: %s %d out of range, reset to %d\n", what, was, static_cast<int8_t>(d.bytes[off]));
    b->bytes[off] = d.bytes[off];
  };
  if (good_mask & 0x04) {
    const int h = kCfgClockOffset + 1, m = kCfgClockOffset + 2, s = kCfgClockOffset + 3;
    if (s8(b, h) <= -kHourRange || s8(b, h) >= kHourRange) fix(h, "clock offset hours", true);
    if (s8(b, m) <= -60 || s8(b, m) >= 60) fix(m, "clock offset minutes", true);
    if (s8(b, s) <= -60 || s8(b, s) >= 60) fix(s, "clock offset seconds", true);
  }
  if (good_mask & 0x08) {
    if (b->bytes[kCfgSoundOptions + 1] > 30) fix(kCfgSoundOptions + 1, "master volume");
    for (int k : {4, 6})
      if (b->bytes[kCfgCoinOptions + k] == 0) fix(kCfgCoinOptions + k, "coin option byte");
    for (int k : {2, 3})
      if (b->bytes[kCfgCoinOptions + k] >= 32) fix(kCfgCoinOptions + k, "coin table row");
    for (int k : {8, 9})  // credits to start and to continue, 1..16 as the coin options editor offers
      if (b->bytes[kCfgCoinOptions + k] < 1 || b->bytes[kCfgCoinOptions + k] > 16) fix(kCfgCoinOptions + k, "coin price");
    if (b->bytes[kCfgGameOptions + kOptSettingArea] > 49) fix(kCfgGameOptions + kOptSettingArea, "setting area");
    if (b->bytes[kCfgGameOptions + kOptLanguage] > 4) fix(kCfgGameOptions + kOptLanguage, "language");
  }
}
}  // namespace

uint16_t cfg_get_u16(const settings_block *b, int off) {
  return static_cast<uint16_t>(b->bytes[off] | (b->bytes[off + 1] << 8));
}

uint32_t cfg_get_u32(const settings_block *b, int off) {
  return static_cast<uint32_t>(b->bytes[off]) | static_cast<uint32_t>(b->bytes[off + 1]) << 8 |
         static_cast<uint32_t>(b->bytes[off + 2]) << 16 | static_cast<uint32_t>(b->bytes[off + 3]) << 24;
}

void cfg_put_u16(settings_block *b, int off, uint16_t v) {
  b->bytes[off] = static_cast<uint8_t>(v);
  b->bytes[off + 1] = static_cast<uint8_t>(v >> 8);
}

void cfg_put_u32(settings_block *b, int off, uint32_t v) {
  for (int k = 0; k < 4; ++k) b->bytes[off + k] = static_cast<uint8_t>(v >> (8 * k));
}

settings_block *cfg_get_block() { return &g_live; }

uint16_t cfg_crc16(int length, const uint8_t *data) {
  uint16_t crc = 0;
  for (int i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

void cfg_seal(settings_block *block) {
  for (const cfg_section_layout &l : kCfgSection)
    cfg_put_u16(block, l.crc, cfg_crc16(l.size, block->bytes + l.begin));
}

void cfg_copy_path(int n, char *out, size_t out_size) {
  int count = os_drive_count();
  int drive = count <= 1 ? 0 : count == 2 ? 1 : n + 1;
  const char letter = os_drive_letter(drive);  // no drive at all: C, which then has no folder
  std::snprintf(out, out_size, "%c:\\J42\\GxJ42%d.CFG", letter ? letter : 'C', n);
}

void cfg_fill_defaults(settings_block *b) {
  std::memset(b->bytes, 0, sizeof b->bytes);
  for (const cfg_section_layout &l : kCfgSection) b->bytes[l.marker] = l.marker_value;
  // Ranking.
  cfg_put_u32(b, kCfgRankingValid, 1);
  for (int i = 0; i < kRankingRows; ++i)
    ranking_row_store(ranking_default_row(i), b->bytes + kCfgRankingRows + kRankingRowSize * i);
  // Clock and bookkeeping.
  b->bytes[kCfgClockOffset + 1] = machine_get_region_char() == 'J' ? 9 : 0;
  cfg_put_u32(b, kCfgBookkeeping + 3236, 0xFFFFFFFFu);  // shortest play time: none yet
  // Test-mode options.
  b->bytes[kCfgSoundOptions + 1] = 20;
  uint8_t *k = b->bytes + kCfgGameOptions;
  k[kOptDifficulty] = 3;
  k[kOptContinuation] = 1;
  k[kOptContinueIndex] = 3;
  k[kOptContinueSeconds] = 20;
  k[kOptEnableScore] = 1;
  k[kOptShieldDrop] = 1;
  for (int i = 0; i < 9; ++i) k[kOptDevelopValues + i] = 100;
  k[kOptShowShopName] = 1;
  uint8_t *c = b->bytes + kCfgCoinOptions;
  c[4] = c[5] = c[6] = c[7] = 1;
  c[8] = 2;
  c[9] = 1;
}

int cfg_load() {
  settings_block *copy = g_copy;
  const uint8_t *image[2];
  size_t length[2];
  for (int n = 0; n < 2; ++n) {
    long got = read_copy(n, &copy[n]);
    image[n] = got < 0 ? nullptr : copy[n].bytes;
    length[n] = got < 0 ? 0 : static_cast<size_t>(got);
  }
  return cfg_load_images(image, length);
}

int cfg_load_images(const uint8_t *const image[2], const size_t length[2]) {
  settings_block *copy = g_copy;
  g_fields_fixed = 0;
  g_stale_copy = 0;
  int read[2];  // 1 whole, 0 missing, -1 short
  for (int n = 0; n < 2; ++n) {
    if (!image[n]) {
      read[n] = 0;
    } else if (length[n] < static_cast<size_t>(kCfgSize)) {
      read[n] = -1;
    } else {
      read[n] = 1;
      if (image[n] != copy[n].bytes) std::memcpy(copy[n].bytes, image[n], kCfgSize);
    }
  }
  if (read[0] == 0 && read[1] == 0) {
    g_bad = 0x0F;
    sys_log("settings: no copy found\n");
    return kCfgNotFound;
  }
  if (read[0] != 1 && read[1] != 1) {
    g_bad = -1;
    return kCfgDamaged;
  }
  // Copy 0 first, unless copy 1 is the newer save.
  int first = 0;
  if (read[0] == 1 && read[1] == 1 && section_ok(copy[0], 2) && section_ok(copy[1], 2) &&
      save_time(copy[1]) > save_time(copy[0])) {
    first = 1;
    sys_log("settings: copy 1 is newer (saved at %u, copy 0 at %u)\n", save_time(copy[1]), save_time(copy[0]));
  }
  // The base (reserved bytes, and the sections good nowhere) is the first copy read whole.
  g_live = read[first] == 1 ? copy[first] : copy[1 - first];
  int bad = 0, good = 0;
  for (int s = 0; s < kCfgSections; ++s) {
    int from = -1;
    for (int n : {first, 1 - first})
      if (from < 0 && read[n] == 1 && section_ok(copy[n], s)) from = n;
    if (from < 0) {
      bad |= 1 << s;
      continue;
    }
    good |= 1 << s;
    for (int n = 0; n < 2; ++n)
      if (read[n] != 1 || !section_ok(copy[n], s)) g_stale_copy = 1;
    copy_section(&g_live, copy[from], s);
    if (from != first && read[first] == 1) sys_log("settings: section %d taken from copy %d\n", s, from);
  }
  repair_fields(&g_live, good);
  g_bad = bad;
  if (bad) sys_log("settings: damaged sections 0x%02X\n", bad);
  return bad ? kCfgDamaged : kCfgGood;
}

int cfg_get_bad_sections() { return g_bad; }

int cfg_last_load_needs_rewrite() { return g_bad == 0 && (g_stale_copy || g_fields_fixed) ? 1 : 0; }

int cfg_save() {
  std::lock_guard<std::mutex> l(g_save_lock);
  const uint32_t last = save_time(g_live), now = clock_time_now();
  cfg_put_u32(&g_live, kCfgSaveTime, now > last ? now : last == UINT32_MAX ? last : last + 1);
  g_write = g_live;
  cfg_seal(&g_write);
  int written = 0;
  for (int n = 0; n < 2; ++n) {
    char path[96];
    cfg_copy_path(n, path, sizeof path);
    int err = os_file_commit(os_host_path(path), g_write.bytes, kCfgSize);
    if (err) sys_log("settings: copy %d (%s) not written: %s\n", n, path, std::strerror(err));
    else ++written;
  }
  if (written == 1) sys_log("settings: only one copy written\n");
  return written == 2 ? 1 : 0;
}

// Resets keep the last save's stamp, so that the next save's stamp is still the later one.
int cfg_reset_all() {
  const uint32_t stamp = save_time(g_live);
  cfg_fill_defaults(&g_live);
  cfg_put_u32(&g_live, kCfgSaveTime, stamp);
  return cfg_save();
}

int cfg_repair() {
  settings_block d;
  cfg_fill_defaults(&d);
  if (g_bad < 0) {
    g_live = d;
  } else {
    for (int s = 0; s < kCfgSections; ++s)
      if (g_bad & (1 << s)) copy_section(&g_live, d, s);
  }
  return cfg_save();
}

void cfg_post_network_options(const uint8_t *bytes248) {
  std::lock_guard<std::mutex> l(g_post_lock);
  std::memcpy(g_net_post, bytes248, sizeof g_net_post);
  g_net_posted = true;
}

void cfg_main_loop_step() {
  uint8_t net[kCfgNetworkOptionsSize];
  {
    std::lock_guard<std::mutex> l(g_post_lock);
    if (!g_net_posted) return;
    std::memcpy(net, g_net_post, sizeof net);
    g_net_posted = false;
  }
  // Bytes 0..3 (the online switch) stay the operator's: a post made from an older copy must not
  // undo a switch changed meanwhile.
  std::memcpy(g_live.bytes + kCfgNetworkOptions + 4, net + 4, sizeof net - 4);
  cfg_save();
}

uint8_t *cfg_get_game_options() { return g_live.bytes + kCfgGameOptions; }
uint8_t *cfg_get_network_options() { return g_live.bytes + kCfgNetworkOptions; }
int cfg_is_online_enabled() { return g_live.bytes[kCfgNetworkOptions]; }
int cfg_get_exhibition() { return g_live.bytes[kCfgExhibition]; }
const char *cfg_get_shop_name() {
  return reinterpret_cast<const char *>(g_live.bytes + kCfgGameOptions + kOptShopName);
}

void cfg_copy_shop_name(char *out33) {
  const uint8_t *p = g_live.bytes + kCfgGameOptions + kOptShopName;
  int n = 0;
  while (n < kCfgShopNameMax && p[n]) {
    out33[n] = static_cast<char>(p[n]);
    ++n;
  }
  out33[n] = 0;
}

int cfg_get_setting_area() { return g_live.bytes[kCfgGameOptions + kOptSettingArea]; }
int cfg_get_show_shop_name() { return g_live.bytes[kCfgGameOptions + kOptShowShopName]; }

int cfg_get_language() {
  switch (machine_get_region_char()) {
    case 'A': return 0;
    case 'J': return 6;
    case 'K': return 7;
    default: return g_live.bytes[kCfgGameOptions + kOptLanguage];
  }
}

int32_t cfg_get_difficulty_value(int row) {
  int d = g_live.bytes[kCfgGameOptions + kOptDifficulty];
  if (d > 7) return 100;
  return diff_table_value(row, d);
}
