// CLOCK: the operator's offset from universal time as hour, minute and second parts, with carries
// between them; SAVE AND EXIT marks the clock as set.
#include <cstring>

#include "core/clock.h"
#include "core/settings.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
constexpr int kClockSize = 4;
// The offset is held twice: as signed second counts per part, which the step functions change, and
// as the four record bytes in edited_copy, which normalise rebuilds from total. Byte 0 is the set
// mark; bytes 1 to 3 are signed hours, minutes and seconds.
struct clock_screen {
  test_editor_state st;
  uint8_t default_copy[kClockSize], saved_copy[kClockSize], edited_copy[kClockSize];
  int32_t row;
  // All in seconds. The hour part stays within 43200 either way, the minute part within 3540, the
  // second part within 59.
  int32_t hour_part, minute_part, second_part, total;
};
clock_screen g_ck;

enum : uint32_t { kCkTime = 0x10, kCkHours = 0x20, kCkMinutes = 0x40, kCkSeconds = 0x80 };

// Brings total within half a day of zero and splits it. 12 h 30 min is 45000, which becomes -41400
// and splits into -11 and -30. C++ division truncates toward zero, so the three bytes never have
// opposite signs.
void normalise() {
  int t = g_ck.total;
  if (t > 43200) t -= 86400;
  if (t < -43200) t += 86400;
  g_ck.total = t;
  const int h = t / 3600, rest = t - h * 3600;
  g_ck.edited_copy[1] = static_cast<uint8_t>(static_cast<int8_t>(h));
  g_ck.edited_copy[2] = static_cast<uint8_t>(static_cast<int8_t>(rest / 60));
  g_ck.edited_copy[3] = static_cast<uint8_t>(static_cast<int8_t>(rest % 60));
}
void recompute() {
  g_ck.total = g_ck.hour_part + g_ck.minute_part + g_ck.second_part;
  normalise();
}
// Wraps by a whole day, leaving the time of day unchanged: from 12 h, one step up gives 46800 -
// 86400 = -39600, or -11 h.
void hour_step(int dir) {
  g_ck.hour_part += 3600 * dir;
  if (g_ck.hour_part < -43200) g_ck.hour_part += 86400;
  if (g_ck.hour_part > 43200) g_ck.hour_part -= 86400;
}
// Passing 59 minutes either way clears the part and carries one hour in the same direction: 3540 +
// 60 becomes 0 with 3600 added to the hour part, so the sum is kept.
void minute_step(int dir) {
  g_ck.minute_part += 60 * dir;
  if (g_ck.minute_part < -3540 || g_ck.minute_part > 3540) {
    g_ck.minute_part = 0;
    hour_step(dir);
  }
}
// Carries into minutes as minute_step does into hours, so one step can ripple through all three
// parts.
void second_step(int dir) {
  g_ck.second_part += dir;
  if (g_ck.second_part < -59 || g_ck.second_part > 59) {
    g_ck.second_part = 0;
    minute_step(dir);
  }
}
// which is 0 for hours, 1 for minutes and 2 for seconds, as given in g_items. Value-down subtracts
// one unit and EXECUTE adds one.
int32_t field(int32_t which) {
  void (*step)(int) = which == 0 ? hour_step : which == 1 ? minute_step : second_step;
  if (tm_value_down()) step(-1);
  else if (tm_execute()) step(1);
  recompute();
  return 0;
}
int32_t nothing(int32_t) { return 0; }
// Passed to tm_save_frames as its writer. The set mark goes into edited_copy before the copy, so
// it is stored along with the offset.
void write_clock(const void *) {
  g_ck.edited_copy[0] = 1;
  std::memcpy(cfg_get_block()->bytes + kCfgClockOffset, g_ck.edited_copy, kClockSize);
}
// Waits for EXECUTE, then runs the save frames, the first in the same call as the press.
int32_t save(int32_t) {
  test_editor_state &s = g_ck.st;
  if (s.sub_state == 0) {
    if (!tm_execute()) return 0;
    s.sub_state = 1;
    s.frames = 0;
  }
  return tm_save_frames(s, "CLOCK", write_clock, nullptr);
}
// EXIT leaves the record as it was, changed or not.
int32_t leave(int32_t) {
  test_editor_state &s = g_ck.st;
  if (s.sub_state == 0) {
    if (!tm_execute()) return 0;
    s.sub_state = 1;
    s.frames = 0;
  }
  return tm_message_frames(s, test_msg_not_set);
}

// draw relies on these positions: rows 1 to 3 are the parts of the time shown on row 0, so their
// captions are empty.
test_item g_items[6] = {
    /*0*/ {kCkTime, "SET TIME", nothing, 0, 0},
    /*1*/ {kCkHours, "", field, 0, 0},
    /*2*/ {kCkMinutes, "", field, 1, 0},
    /*3*/ {kCkSeconds, "", field, 2, 0},
    /*4*/ {kTiGap, "SAVE AND EXIT", save, 0, 0},
    /*5*/ {0, "EXIT", leave, 0, 0},
};
// SET TIME is a heading; the cursor passes over it to the parts.
bool reachable(const test_item &it, int) { return !(it.flags & kCkTime); }
const test_editor kEditor = {&g_ck.st,         g_items,    6,          g_ck.default_copy, g_ck.saved_copy,
                             g_ck.edited_copy, kClockSize, kCfgClockOffset, "CLOCK", reachable};

void draw() {
  const int cur = g_ck.st.cursor;
  const bool on_time = cur >= 1 && cur <= 3;
  int row = 5;
  for (int i = 0; i < 6; ++i) {
    test_item &it = g_items[i];
    if (it.flags & (kCkHours | kCkMinutes | kCkSeconds)) {
      // row was already advanced past SET TIME, so the parts are given the heading's own row.
      it.row = row - 1;
      continue;
    }
    if (it.flags & kTiGap) ++row;
    it.row = row;
    const bool red = i == cur || (i == 0 && on_time);
    tm_cell(16, row, red ? kTmRed : kTmWhite, "%s", it.caption);
    if (it.flags & kCkTime) {
      // Shows the time with the edited offset applied, so a change is visible before it is saved.
      // The bytes must be read as signed: 245 is -11.
      int32_t y, mo, d, wd, h, mi, se;
      clock_now_with_offset(static_cast<int8_t>(g_ck.edited_copy[1]), static_cast<int8_t>(g_ck.edited_copy[2]),
                            static_cast<int8_t>(g_ck.edited_copy[3]), &y, &mo, &d, &wd, &h, &mi, &se);
      tm_cell(33, row, cur == 1 ? kTmRed : kTmWhite, "%02d", h);
      tm_cell(35, row, kTmWhite, ":");
      tm_cell(36, row, cur == 2 ? kTmRed : kTmWhite, "%02d", mi);
      tm_cell(38, row, kTmWhite, ":");
      tm_cell(39, row, cur == 3 ? kTmRed : kTmWhite, "%02d", se);
      if (g_ck.edited_copy[0] == 0) tm_cell(41, row, kTmWhite, "   CLOCK NOT SET");
    }
    ++row;
  }
}
}  // namespace

void clock_init() {
  std::memset(&g_ck, 0, sizeof g_ck);
  std::memcpy(g_ck.default_copy, test_get_factory_sect3(), kClockSize);
  std::memcpy(g_ck.saved_copy, cfg_get_block()->bytes + kCfgClockOffset, kClockSize);
  std::memcpy(g_ck.edited_copy, g_ck.saved_copy, kClockSize);
  // Parts within their ranges whatever the record holds.
  auto clampi = [](int v, int lim) { return v < -lim ? -lim : v > lim ? lim : v; };
  // Clamping keeps the step functions' ranges true from the start: an hour byte of 200 reads as
  // -56 and becomes -12.
  g_ck.hour_part = clampi(static_cast<int8_t>(g_ck.saved_copy[1]), 12) * 3600;
  g_ck.minute_part = clampi(static_cast<int8_t>(g_ck.saved_copy[2]), 59) * 60;
  g_ck.second_part = clampi(static_cast<int8_t>(g_ck.saved_copy[3]), 59);
  g_ck.total = g_ck.hour_part + g_ck.minute_part + g_ck.second_part;
}

int32_t clock_run() {
  // Runs before drawing, so edited_copy agrees with the parts on the first frame too.
  normalise();
  test_editor_state &s = g_ck.st;
  if (s.state > 0) {
    tm_title("     CLOCK      ");
    draw();
    test_draw_help(0, 6);
  }
  if (s.state == 0) tm_first_frame(kEditor);
  else if (s.state == 2) return 1;
  if (!s.busy) tm_move_cursor(kEditor);
  g_ck.row = g_items[s.cursor].row;
  tm_run_handler(kEditor);
  return 0;
}
