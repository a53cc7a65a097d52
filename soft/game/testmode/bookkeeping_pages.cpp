// BOOKKEEPING: five data pages (last 7 days, 52 weeks, weekdays, hours, play summary) and the
// MENU page that switches bookkeeping on and off and clears the data. Days are found by stepping
// back calendar dates from today's local date; each date's slot must be in use and carry that
// date's year parity. 29, 30 and 31 December share one slot, which counts on 31 December only.
#include <cmath>
#include <cstring>

#include "core/bookkeep.h"
#include "core/clock.h"
#include "core/settings.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Shows the coin and play records page by page and lets the operator switch them on or off or
// clear them. bookkeeping_init takes copies of the settings block, and the data pages draw almost
// entirely from the edited copy, so they show the records as they stood on entry. bookkeeping_run
// draws one page a frame and turns the pages; the MENU page runs its items through the shared
// editor helpers. The save callbacks write to the live block, and they differ in how much they
// replace.
constexpr int kBkSize = kCfgBookkeepingSize;
// page_step is 0 for a new page, 1 while it runs, then 2 and 3 once it has finished. clock_warning
// and leave belong to the MENU page: the first replaces the switch item by a notice, the second
// ends the page.
struct bk_screen {
  int32_t page, shown_page, page_step, clock_warning;
  test_editor_state st;
  int32_t leave;
  uint8_t clock[4];
  uint8_t default_copy[kBkSize], saved_copy[kBkSize], edited_copy[kBkSize];
};
bk_screen g_bk;

// Built byte by byte, low byte first, so the offset needs no alignment.
uint32_t u32(const uint8_t *b, int off) {
  return static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 | static_cast<uint32_t>(b[off + 2]) << 16 |
         static_cast<uint32_t>(b[off + 3]) << 24;
}
// A double count as a whole number; not finite, negative or beyond 32 bits counts 0.
uint32_t count_of(const uint8_t *b, int off) {
  double d;
  std::memcpy(&d, b + off, sizeof d);
  // The range is checked before the cast because converting a double that does not fit is
  // undefined in C++.
  if (!std::isfinite(d) || d < 0 || d >= 4294967296.0) return 0;
  return static_cast<uint32_t>(d);
}

// Civil dates as day numbers (days since 1970-01-01).
int64_t days_from_civil(int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day last: January and February belong to
  // the year before. 1 March 2000 gives era 5 and day of era 0, so 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
struct civil {
  int64_t y;
  int m, d;
};
// The inverse of days_from_civil: 11017 gives back 1 March 2000. Stepping back by day number and
// converting here gets month ends and leap years right without special cases.
civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days passed so far, so that the last day of a leap year does
  // not count as the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

struct today_info {
  int64_t day;  // day number
  int weekday, hour, minute, second;
};
today_info today() {
  int32_t y, mo, d, wd, h, mi, s;
  clock_get_local_now(&y, &mo, &d, &wd, &h, &mi, &s);
  // The clock counts years from 1900, hence the sum; the month is used as it comes, with January
  // as 1.
  return {days_from_civil(1900 + static_cast<int64_t>(y), mo, d), wd, h, mi, s};
}

// The count booked on a date, or -1 when its slot holds nothing for that date.
int64_t day_count(int64_t day) {
  const civil c = civil_from_days(day);
  if (c.m == 12 && (c.d == 29 || c.d == 30)) return -1;  // booked in 31 December's slot
  const uint32_t w = u32(g_bk.edited_copy, kBkDaily + 4 * bookkeep_day_index(c.m, c.d));
  if (bookkeep_day_is_empty(w)) return -1;
  // The slot's top bit holds the year's parity. Slots are reused every year, so in 2025 a slot
  // needs the bit set, and a count left from 2024 is turned away.
  if ((w >> 31) != static_cast<uint32_t>(c.y & 1)) return -1;
  return bookkeep_day_count(w);
}

// A negative value is day_count's sign for no record and shows as a dash, which keeps it apart
// from a booked 0.
void count_cell(int column, int row, int64_t v) {
  if (v < 0) tm_cell(column, row, kTmWhite, "   -");
  else tm_cell(column, row, kTmWhite, "%4lld", static_cast<long long>(v));
}

void page_days() {
  const today_info t = today();
  const int64_t now = day_count(t.day);
  int64_t sum = 0, counted = 0;
  // Indexed by days back, 1 to 7; element 0 is not used.
  int64_t past[8];
  for (int j = 1; j <= 7; ++j) {
    past[j] = day_count(t.day - j);
    if (past[j] >= 0) {
      sum += past[j];
      ++counted;
    }
  }
  tm_cell(26, 7, kTmWhite, "TODAY");
  count_cell(49, 7, now < 0 ? 0 : now);
  tm_cell(26, 8, kTmWhite, "LAST 7DAYS AVERAGE");
  // The average is over the days that have a record, not over seven: 30 coins on three booked days
  // give 10. Today is in neither the average nor the total.
  count_cell(49, 8, counted ? sum / counted : 0);
  tm_cell(26, 9, kTmWhite, "LAST 7DAYS TOTAL");
  count_cell(49, 9, sum);
  for (int j = 1; j <= 7; ++j) {
    if (j == 1) tm_cell(26, 10 + j, kTmWhite, "    YESTERDAY");
    else tm_cell(26, 10 + j, kTmWhite, "    -%d DAYS TOTAL", j);
    count_cell(49, 10 + j, past[j]);
  }
}

void page_weeks() {
  const today_info t = today();
  // Steps back to Sunday, weekday 0. Week 1 is the seven days ending on that Sunday, so on a
  // Wednesday the days from Monday on are not in the list yet, while on a Sunday today is
  // included.
  const int64_t start = t.day - t.weekday;
  for (int n = 1; n <= 52; ++n) {
    int64_t sum = 0;
    for (int k = 0; k < 7; ++k) {
      const int64_t c = day_count(start - 7 * (n - 1) - k);
      // Days without a record are -1 and must not lower the sum.
      if (c > 0) sum += c;
    }
    // Four columns of thirteen weeks: week 14 starts the second column at 32, row 10.
    const int column = 17 + 15 * ((n - 1) / 13);
    const int row = 10 + (n - 1) % 13;
    tm_cell(column - 7, row, kTmWhite, "-%02d : ", n);
    tm_cell(column, row, kTmWhite, "%4lld", static_cast<long long>(sum));
  }
}

void page_weekdays() {
  static const char *const kNames[7] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};
  tm_cell(43, 9, kTmWhite, "TOTAL");
  for (int i = 0; i < 7; ++i) {
    const int w = (i + 1) % 7;  // Monday first; the block keeps Sunday first
    tm_cell(28, 10 + i, kTmWhite, "%-9s", kNames[i]);
    tm_cell(44, 10 + i, kTmWhite, "%4u", u32(g_bk.edited_copy, kBkWeekday + 4 * w));
  }
}

void page_hours() {
  for (int c = 0; c < 3; ++c) {
    const int x = 18 + 16 * c;
    tm_cell(x + 6, 9, kTmWhite, "TOTAL");
    for (int i = 0; i < 8; ++i) {
      const int h = 8 * c + i;
      tm_cell(x, 10 + i, kTmWhite, "%02d:00", h);
      tm_cell(x + 7, 10 + i, kTmWhite, "%4u", u32(g_bk.edited_copy, kBkHour + 4 * h));
    }
  }
}

// 3725 seconds give 62 minutes and so 1H 2M 5S.
void hms(int column, int row, uint32_t n) {
  const uint32_t m = n / 60;
  tm_cell(column, row, kTmWhite, "%4uH%2uM%2uS", m / 60, m % 60, n % 60);
}
// Minutes do not roll over into hours here: 3725 seconds show as 62M 5S.
void ms(int column, int row, uint32_t n) { tm_cell(column, row, kTmWhite, "%2uM%2uS", n / 60, n % 60); }

void page_summary() {
  const uint8_t *b = g_bk.edited_copy;
  tm_cell(22, 7, kTmWhite, "TOTAL ACTIVE TIME");
  // The one figure read from the live block, so it can move while the page is open.
  hms(44, 7, cfg_get_u32(cfg_get_block(), kCfgBookkeeping + kBkActiveTotal));
  tm_cell(22, 8, kTmWhite, "TOTAL PLAY TIME");
  hms(44, 8, u32(b, kBkPlayTotal));
  // Wide enough that four 32-bit counts cannot overflow the sum. The counts are stored as doubles,
  // eight bytes apart.
  uint64_t plays = 0;
  for (int i = 0; i < 4; ++i) plays += count_of(b, kBkPlayCounts + 8 * i);
  tm_cell(22, 10, kTmWhite, "AVERAGE PLAY TIME");
  ms(49, 10, plays ? static_cast<uint32_t>(u32(b, kBkPlayTotal) / plays) : 0);
  tm_cell(22, 11, kTmWhite, "LONGEST PLAY TIME");
  ms(49, 11, u32(b, kBkLongest));
  tm_cell(22, 12, kTmWhite, "SHORTEST PLAY TIME");
  const uint32_t shortest = u32(b, kBkShortest);
  // All bits set is shown as 0 instead of as a huge time.
  ms(49, 12, shortest == 0xFFFFFFFFu ? 0 : shortest);
  const uint32_t starts = u32(b, kBkGameStarts), continues = u32(b, kBkContinues);
  tm_cell(22, 14, kTmWhite, "TOTAL PLAY COUNT");
  tm_cell(44, 14, kTmWhite, "%11u", starts + continues);
  tm_cell(22, 15, kTmWhite, " GAME STARTING");
  tm_cell(44, 15, kTmWhite, "%11u", starts);
  tm_cell(22, 16, kTmWhite, " CONTINUATION");
  tm_cell(44, 16, kTmWhite, "%11u", continues);
  static const char *const kParty[4] = {"SOLO PLAY COUNT", "2-PERSON PLAY COUNT", "3-PERSON PLAY COUNT",
                                        "4-PERSON PLAY COUNT"};
  for (int i = 0; i < 4; ++i) {
    tm_cell(22, 18 + i, kTmWhite, "%s", kParty[i]);
    tm_cell(44, 18 + i, kTmWhite, "%11u", count_of(b, kBkPlayCounts + 8 * i));
  }
  const today_info t = today();
  tm_cell(44, 23, kTmWhite, "   %02d:%02d:%02d", t.hour, t.minute, t.second);
}

// ---- MENU page ----

int32_t toggle(int32_t);
int32_t clear_all(int32_t);
int32_t save_and_exit(int32_t);
int32_t exit_item(int32_t);
// The index is the cursor position. Flag 0x10 marks the item whose value menu_value draws, and
// kTiGap leaves an empty row above an item. The table is not const because page_menu stores each
// item's row in it.
test_item g_items[4] = {
    /*0*/ {0x10, "BOOKKEEPING", toggle, 0, 0},
    /*1*/ {0, "CLEAR ALL DATA", clear_all, 0, 0},
    /*2*/ {kTiGap, "SAVE AND EXIT", save_and_exit, 0, 0},
    /*3*/ {0, "EXIT", exit_item, 0, 0},
};
const test_editor kEditor = {&g_bk.st,         g_items, 4,       g_bk.default_copy, g_bk.saved_copy,
                             g_bk.edited_copy, kBkSize, kCfgBookkeeping, "BOOKKEEPING", nullptr};

int32_t toggle(int32_t) {
  test_editor_state &s = g_bk.st;
  // Once the warning is up, only the P1 start button ends it, and that closes the whole page
  // instead of going back to the item.
  if (g_bk.clock_warning) {
    tm_centred_big(272, kTmRed, "FIRST SET THE CLOCK.");
    tm_at(1, 0x20000 | 0x40000, kTmWhite, 320, 312, "\"CLOCK\" ITEM IS IN MAIN MENU.");
    tm_at(1, 0x20000 | 0x40000, kTmWhite, 320, 344, "P1 START BUTTON = OK");
    if (tm_in().switch_pressed(0)) g_bk.leave = 1;
    return 0;
  }
  if (tm_value_down() || tm_execute()) {
    // Anything but 1 turns into 1, so a damaged value becomes ON with the first press.
    const uint8_t next = g_bk.edited_copy[kBkSwitch] == 1 ? 0 : 1;
    // Days and hours are booked by date, so switching on is refused while the first clock byte is
    // 0. The edited value stays as it was, and busy keeps the cursor on this item.
    if (next == 1 && g_bk.clock[0] == 0) {
      g_bk.clock_warning = 1;
      s.busy = 1;
    } else {
      g_bk.edited_copy[kBkSwitch] = next;
    }
  }
  return 0;
}

void write_cleared(const void *) {
  // The switch is kept across the clearing, because the default copy brings its own value. The
  // whole block is then replaced, including what was counted while the page was open.
  const uint8_t enabled = g_bk.edited_copy[kBkSwitch];
  std::memcpy(g_bk.edited_copy, g_bk.default_copy, kBkSize);
  g_bk.edited_copy[kBkSwitch] = enabled;
  std::memcpy(cfg_get_block()->bytes + kCfgBookkeeping, g_bk.edited_copy, kBkSize);
}

// Asks twice before clearing. Sub-state 1 is the first question, 3 the second, 4 the save and 5
// the message that nothing was cleared.
int32_t clear_all(int32_t) {
  test_editor_state &s = g_bk.st;
  switch (s.sub_state) {
    case 0:
      if (tm_execute()) {
        s.sub_state = 1;
        s.choice = 0;
      }
      return 0;
    case 1:
    case 3:
      s.busy = 1;
      if (tm_yes_no_toggle()) s.choice = static_cast<int16_t>(!s.choice);
      if (tm_execute()) {
        const int yes = s.choice;
        // Each question starts at no, so one press too many cannot answer the second with yes.
        s.choice = 0;
        s.frames = 0;
        // Yes leads from 1 to 3 and from 3 to 4; no leads to 5 from either. The prompts below test
        // the new state, so the second question is drawn in this same frame.
        s.sub_state = yes ? (s.sub_state == 1 ? 3 : 4) : 5;
      }
      if (s.sub_state == 1) test_prompt_clear_all(s.choice);
      else if (s.sub_state == 3) {
        test_prompt_clear_all(1);
        test_prompt_sure_clear(s.choice);
      }
      return 0;
    case 4:
      return tm_save_frames(s, "BOOKKEEPING", write_cleared, nullptr);
    default:
      return tm_message_frames(s, test_msg_no_cleared);
  }
}

// The switch byte alone goes to the live block, which the bookkeeping task has kept counting;
// switching on starts again from the cleared block with a new time base.
void write_switch(const void *) {
  uint8_t *live = cfg_get_block()->bytes + kCfgBookkeeping;
  // The saved copy is from page entry, so this tells a real change from OFF to ON. In the other
  // cases only the one byte is written, because copying the whole edited block would undo the
  // counts booked since then.
  if (g_bk.saved_copy[kBkSwitch] == 0 && g_bk.edited_copy[kBkSwitch] == 1) {
    std::memcpy(g_bk.edited_copy, g_bk.default_copy, kBkSize);
    g_bk.edited_copy[kBkSwitch] = 1;
    std::memcpy(live, g_bk.edited_copy, kBkSize);
    // Without a new time base the cleared totals would go on from the old one.
    bookkeep_reset_time_base();
  } else {
    live[kBkSwitch] = g_bk.edited_copy[kBkSwitch];
  }
}
int32_t save_sequence() { return tm_save_frames(g_bk.st, "BOOKKEEPING", write_switch, nullptr); }

int32_t save_and_exit(int32_t) {
  test_editor_state &s = g_bk.st;
  // After the confirm, each further call goes straight to the save sequence, which runs over
  // several frames and counts them from 0.
  if (s.sub_state == 0) {
    if (!tm_execute()) return 0;
    s.sub_state = 1;
    s.frames = 0;
  }
  return save_sequence();
}

int32_t exit_item(int32_t) {
  test_editor_state &s = g_bk.st;
  switch (s.sub_state) {
    case 0:
      if (!tm_execute()) return 0;
      s.sub_state = 1;
      [[fallthrough]];
    case 1:
      s.busy = 1;
      // Only the switch is compared: it is the one value edited here without being written at
      // once, as clearing saves itself. With no change the page ends without a question.
      if (g_bk.edited_copy[kBkSwitch] == g_bk.saved_copy[kBkSwitch]) return 1;
      s.sub_state = 2;
      s.choice = 0;
      test_prompt_save_changes(s.choice);
      return 0;
    case 2:
      if (tm_yes_no_toggle()) s.choice = static_cast<int16_t>(!s.choice);
      if (tm_execute()) {
        s.sub_state = s.choice ? 3 : 4;
        s.frames = 0;
      } else {
        test_prompt_save_changes(s.choice);
        return 0;
      }
      // After a yes the save starts in this frame; after a no the message starts with the next
      // call.
      return s.sub_state == 3 ? save_sequence() : 0;
    case 3:
      return save_sequence();
    default:
      return tm_message_frames(s, test_msg_no_modification);
  }
}

void menu_value(const test_item &it, int, int row) {
  if (!(it.flags & 0x10)) return;
  // While the warning is up the value reads OFF, since switching on was refused.
  if (g_bk.clock_warning) {
    tm_cell(54, row, kTmGreen, "OFF");
    return;
  }
  const int v = g_bk.edited_copy[kBkSwitch];
  tm_cell(54, row, tm_value_colour(v == g_bk.default_copy[kBkSwitch]), "%s", v == 0 ? "OFF" : v == 1 ? "ON" : "UNKNOWN");
}

int32_t page_menu() {
  test_editor_state &s = g_bk.st;
  // Checked first, so a page that has been left draws nothing more.
  if (g_bk.leave) return 1;
  // The state is still 0 on the first call, so the items appear from the second frame on, after
  // tm_first_frame has set the editor up.
  if (s.state > 0) {
    int row = 6;
    for (int i = 0; i < 4; ++i) {
      test_item &it = g_items[i];
      if (it.flags & kTiGap) ++row;
      it.row = row;
      tm_cell(24, row, i == s.cursor ? kTmRed : kTmWhite, "%s", it.caption);
      menu_value(it, i, row);
      ++row;
    }
    test_draw_help(0, 11);
  }
  if (s.state == 0) tm_first_frame(kEditor);
  else if (s.state == 2) return 1;
  // An item that is busy with a question or a notice holds the cursor, so that the same buttons do
  // not move it away.
  if (!s.busy) tm_move_cursor(kEditor);
  tm_run_handler(kEditor);
  return g_bk.leave ? 1 : 0;
}

struct bk_page {
  int help;
  const char *caption;
};
// The index is the page number. Help 5 also marks the data pages in bookkeeping_run, so changing
// it for a page takes away its page turning.
constexpr bk_page kPages[6] = {
    {5, " COIN DATA OF LAST 7 DAYS "}, {5, "COIN DATA OF LAST 52 WEEKS"}, {5, "  COIN DATA OF EACH DAY   "},
    {5, "  COIN DATA OF EACH HOUR  "}, {5, "    PLAY DATA SUMMARY     "}, {0, "           MENU           "},
};
}  // namespace

void bookkeeping_init() {
  std::memset(&g_bk, 0, sizeof g_bk);
  std::memcpy(g_bk.clock, cfg_get_block()->bytes + kCfgClockOffset, 4);
  std::memcpy(g_bk.default_copy, test_get_factory_block()->bytes + kCfgBookkeeping, kBkSize);
  std::memcpy(g_bk.saved_copy, cfg_get_block()->bytes + kCfgBookkeeping, kBkSize);
  std::memcpy(g_bk.edited_copy, g_bk.saved_copy, kBkSize);
  // With bookkeeping off the screen opens on the MENU page, otherwise on the last seven days.
  g_bk.page = g_bk.edited_copy[kBkSwitch] == 0 ? 5 : 0;
  // No page has this number, so the first run sees a page change and starts at step 0.
  g_bk.shown_page = -1;
}

int32_t bookkeeping_run() {
  tm_cell(31, 3, kTmWhite, "  BOOKKEEPING  ");
  // A page turned at the end of the last frame starts afresh here, before anything is drawn.
  if (g_bk.page != g_bk.shown_page) g_bk.page_step = 0;
  g_bk.shown_page = g_bk.page;
  const int page = g_bk.page;
  tm_cell(26, 5, kTmWhite, "%s", kPages[page].caption);
  int32_t result = 0;
  if (g_bk.page_step == 0) g_bk.page_step = 1;
  if (g_bk.page_step == 1) {
    int32_t r = 0;
    switch (page) {
      case 0: page_days(); break;
      case 1: page_weeks(); break;
      case 2: page_weekdays(); break;
      case 3: page_hours(); break;
      case 4: page_summary(); break;
      default: r = page_menu(); break;
    }
    if (r) {
      // A finished page reports 1 once; the later steps neither draw it nor report again unless
      // the page changes.
      g_bk.page_step = 2;
      result = 1;
    }
  } else if (g_bk.page_step == 2) {
    g_bk.page_step = 3;
  }
  test_draw_help(0, kPages[page].help);
  // The MENU page is left out because its buttons move its own cursor.
  if (kPages[page].help == 5) {
    const test_input_links &in = tm_in();
    // Turning wraps within the five data pages: from 4 on to 0, from 0 back to 4. Page 5 is
    // reached only through tm_value_down, and no button leads from it back to the data.
    if (in.test_pressed() || in.switch_pressed(1) || in.key_pressed(kVkRight)) g_bk.page = page >= 4 ? 0 : page + 1;
    else if (in.switch_pressed(3) || in.key_pressed(kVkLeft)) g_bk.page = page <= 0 ? 4 : page - 1;
    else if (tm_execute()) result = 1;
    else if (tm_value_down()) g_bk.page = 5;
  }
  return result;
}
