// Bookkeeping: active and play time, games and party sizes, and coins by day, weekday and hour,
// kept in the settings block and saved with the settings file at every change.
//
// Daily words carry only the parity of the year they were written in, so a word two years old
// would look current. Each word is therefore cleared when its date comes round again: on every
// date change for the dates passed, and at start for the dates passed since the last save.
#include "core/bookkeep.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/settings.h"

namespace {

struct hms {
  int32_t h, m, s;
};

int32_t seconds_of(const hms &t) { return t.h * 3600 + t.m * 60 + t.s; }

struct bookkeep_work {
  // Time base and active time.
  int32_t base_weekday, base_hour, base_minute, base_second;
  int32_t last_second;
  int32_t weekday;
  hms active;
  int32_t last_active_total;
  // Per-game part (cleared together).
  hms game_start, game_end;
  hms player_start[4], player_end[4];
  int32_t starts, continues;
  double weights[4];
  int32_t player_flags[4];
  int32_t game_open;
  // The rest.
  uint8_t *block;
  int32_t countdown;
  int32_t saved_this_frame;
  int32_t last_switch;
  int64_t last_day;  // days since 1970 of the last local date seen, -1 none
};

bookkeep_work g_bk;

uint8_t *block() { return g_bk.block ? g_bk.block : cfg_get_block()->bytes + kCfgBookkeeping; }

uint32_t get32(int off) {
  const uint8_t *p = block() + off;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void put32(int off, uint32_t v) {
  uint8_t *p = block() + off;
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

void add32(int off, uint32_t n) { put32(off, get32(off) + n); }

double get_double(int off) {
  uint64_t bits = 0;
  const uint8_t *p = block() + off;
  for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(p[k]) << (8 * k);
  return std::bit_cast<double>(bits);
}

void put_double(int off, double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  uint8_t *p = block() + off;
  for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(bits >> (8 * k));
}

clock_time local_now() {
  clock_time t{};
  clock_get_local_now(&t.year, &t.month, &t.day, &t.weekday, &t.hour, &t.minute, &t.second);
  return t;
}

// Days since 1970-01-01 of a civil date (year since 1900).
int64_t day_number(const clock_time &t) {
  int64_t y = 1900 + t.year;
  const int64_t m = t.month, d = t.day;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

clock_time date_of_day(int64_t day) { return clock_break_down_utc(static_cast<uint32_t>(day * 86400)); }

void clear_day(int index) { put32(kBkDaily + 4 * index, 0); }

// Clears the daily words of the dates after last_day up to today (all of them after a year or
// more). The mark keeps the latest date seen: a clock set back clears nothing, and the dates it
// goes through again are not cleared a second time.
void roll_date(const clock_time &now) {
  const int64_t today = day_number(now);
  const int64_t last = g_bk.last_day;
  if (last >= 0 && today <= last) return;
  g_bk.last_day = today;
  if (last < 0) return;
  if (today - last >= 366) {
    for (int i = 1; i <= kBkLastDay; ++i) clear_day(i);
    return;
  }
  const clock_time first = date_of_day(last);
  int prev = bookkeep_day_index(first.month, first.day);
  for (int64_t day = last + 1; day <= today; ++day) {
    const clock_time d = date_of_day(day);
    const int idx = bookkeep_day_index(d.month, d.day);
    // Words passed on the way (29 February in other years, and the unused 30 and 31 of the short
    // months) are cleared too; 30 and 31 December share the word of 29 December.
    if (idx != prev) {
      const int from = idx > prev ? prev + 1 : 1;  // a new year starts again at 1 January
      for (int i = std::max(from, 1); i <= idx; ++i) clear_day(i);
    }
    prev = idx;
  }
}

hms active_now() { return g_bk.active; }

void clear_per_game() {
  g_bk.game_start = g_bk.game_end = hms{};
  for (int p = 0; p < 4; ++p) g_bk.player_start[p] = g_bk.player_end[p] = hms{};
  g_bk.starts = g_bk.continues = 0;
  for (double &w : g_bk.weights) w = 0.0;
  for (int32_t &f : g_bk.player_flags) f = 0;
  g_bk.game_open = 0;
}

bool valid_player(int p) { return p >= 0 && p < 4; }

}  // namespace

void bookkeep_init() {
  g_bk = bookkeep_work{};
  g_bk.block = cfg_get_block()->bytes + kCfgBookkeeping;
  g_bk.countdown = kBkAutosaveFrames;
  g_bk.last_day = -1;
  g_bk.last_switch = block()[kBkSwitch] != 0;
  // The dates passed while the cabinet was off.
  const uint32_t saved = get32(kBkSaveTime);
  if (saved != 0) {
    const int8_t *o = reinterpret_cast<const int8_t *>(cfg_get_block()->bytes + kCfgClockOffset);
    g_bk.last_day = day_number(clock_apply_offset(clock_break_down_utc(saved), o[1], o[2], o[3]));
  }
  roll_date(local_now());
  if (g_bk.last_switch) {
    bookkeep_reset_time_base();
    bookkeep_save();
  }
}

void bookkeep_update() {
  const int32_t sw = block()[kBkSwitch] != 0;
  if (sw != g_bk.last_switch) {
    if (sw) bookkeep_reset_time_base();
    else bookkeep_save();
    g_bk.last_switch = sw;
  }
  const clock_time now = local_now();
  roll_date(now);
  if (!sw) {
    g_bk.saved_this_frame = 0;
    return;
  }
  g_bk.weekday = now.weekday;
  if (now.second != g_bk.last_second) {
    int32_t d = now.second - g_bk.last_second;
    if (d < 0) d += 60;
    g_bk.active.s += d;
    g_bk.last_second = now.second;
    while (g_bk.active.s > 59) {
      g_bk.active.s -= 60;
      g_bk.active.m += 1;
    }
    while (g_bk.active.m > 59) {
      g_bk.active.m -= 60;
      g_bk.active.h += 1;
    }
    g_bk.active.h = std::min(g_bk.active.h, 9999);
  }
  const int32_t t = seconds_of(g_bk.active);
  if (t >= g_bk.last_active_total) {
    add32(kBkActiveTotal, static_cast<uint32_t>(t - g_bk.last_active_total));
    g_bk.last_active_total = t;
  }
  if (sys_get_mode() == 1 && !g_bk.saved_this_frame) {
    if (--g_bk.countdown <= 0 && !bookkeep_save()) {
      g_bk.countdown = kBkAutosaveFrames;  // a failed autosave tries again at the next expiry
    }
  }
  g_bk.saved_this_frame = 0;
}

int bookkeep_save() {
  // cfg_save stamps the save time.
  if (!cfg_save()) {
    sys_log("bookkeeping: the settings file was not saved\n");
    return 0;
  }
  g_bk.saved_this_frame = 1;
  g_bk.countdown = kBkAutosaveFrames;
  return 1;
}

void bookkeep_reset_time_base() {
  const clock_time now = local_now();
  g_bk.base_weekday = now.weekday;
  g_bk.base_hour = now.hour;
  g_bk.base_minute = now.minute;
  g_bk.base_second = now.second;
  g_bk.last_second = now.second;
  g_bk.active = hms{};
  g_bk.last_active_total = 0;
}

void bookkeep_start_game(int mask) {
  g_bk.game_start = active_now();
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1 << p))) continue;
    g_bk.player_start[p] = active_now();
    g_bk.player_flags[p] = 1;
  }
  bookkeep_count_play(0);
  bookkeep_save();
  g_bk.saved_this_frame = 1;
  g_bk.game_open = 1;
}

void bookkeep_player_joins(int player, int kind) {
  if (!valid_player(player)) return;
  g_bk.player_flags[player] = 1;
  if (g_bk.game_open) {
    g_bk.player_start[player] = active_now();
    bookkeep_count_play(kind);
  }
  bookkeep_save();
  g_bk.saved_this_frame = 1;
}

void bookkeep_player_leaves(int player) {
  if (!valid_player(player)) return;
  g_bk.player_flags[player] = 0;
  g_bk.player_end[player] = active_now();
  const int32_t d = seconds_of(g_bk.player_end[player]) - seconds_of(g_bk.player_start[player]);
  if (d > 0) {
    put32(kBkLongest, std::max(get32(kBkLongest), static_cast<uint32_t>(d)));
    put32(kBkShortest, std::min(get32(kBkShortest), static_cast<uint32_t>(d)));
  }
  bookkeep_save();
  g_bk.saved_this_frame = 1;
}

void bookkeep_end_game() {
  add32(kBkGameStarts, static_cast<uint32_t>(g_bk.starts));
  add32(kBkContinues, static_cast<uint32_t>(g_bk.continues));
  for (int k = 0; k < 4; ++k) put_double(kBkPlayCounts + 8 * k, get_double(kBkPlayCounts + 8 * k) + g_bk.weights[k]);
  for (int p = 0; p < 4; ++p)
    if (g_bk.player_flags[p]) bookkeep_player_leaves(p);
  g_bk.game_end = active_now();
  const int32_t d = seconds_of(g_bk.game_end) - seconds_of(g_bk.game_start);
  if (g_bk.game_open && d > 0) add32(kBkPlayTotal, static_cast<uint32_t>(d));
  bookkeep_save();
  g_bk.saved_this_frame = 1;
  clear_per_game();
}

void bookkeep_clear_sessions() { clear_per_game(); }

void bookkeep_clear_players() {
  for (int32_t &f : g_bk.player_flags) f = 0;
}

void bookkeep_count_play(int kind) {
  if (kind == 1) ++g_bk.continues;
  else ++g_bk.starts;
  int n = 0;
  for (int32_t f : g_bk.player_flags) n += f != 0;
  if (n == 1) g_bk.weights[0] += 1.0;
  else if (n >= 2) g_bk.weights[n - 1] += kind == 0 ? 1.0 : 1.0 / n;
}

void bookkeep_add_coins(int n) {
  if (n <= 0) return;
  const clock_time now = local_now();
  roll_date(now);
  const uint32_t parity = static_cast<uint32_t>((1900 + now.year) % 2);
  const int i = bookkeep_day_index(now.month, now.day);
  const int off = kBkDaily + 4 * i;
  uint32_t word = get32(off);
  if ((word >> 31) != parity) word = 0;
  const uint32_t count = std::min<uint32_t>((word & kBkDayCountMask) + static_cast<uint32_t>(n), kBkDayCountMask);
  put32(off, count | kBkDayUsed | parity << 31);
  add32(kBkWeekday + 4 * (((now.weekday % 7) + 7) % 7), static_cast<uint32_t>(n));
  add32(kBkHour + 4 * (((now.hour % 24) + 24) % 24), static_cast<uint32_t>(n));
  bookkeep_save();
}

int bookkeep_day_index(int month, int day) { return std::clamp((month - 1) * 31 + day, 0, kBkLastDay); }
int bookkeep_day_count(uint32_t word) { return static_cast<int>(word & kBkDayCountMask); }
int bookkeep_day_is_empty(uint32_t word) { return (word & kBkDayUsed) == 0; }

int bookkeep_day_is_stale(uint32_t word, int previous_year) {
  const clock_time now = local_now();
  const uint32_t parity = static_cast<uint32_t>((1900 + now.year) % 2) ^ (previous_year != 0 ? 1u : 0u);
  return (word >> 31) != parity;
}

void bookkeep_active_time(int *hours, int *minutes, int *seconds) {
  if (hours) *hours = g_bk.active.h;
  if (minutes) *minutes = g_bk.active.m;
  if (seconds) *seconds = g_bk.active.s;
}

int32_t bookkeep_autosave_left() { return g_bk.countdown; }
