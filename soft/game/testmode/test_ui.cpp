// Inputs, texts, help lines, messages, prompts and the screen pattern shared by the screens.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/region.h"
#include "core/settings.h"
#include "gfx/text.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
const test_input_links &in() { return tm_in(); }
}  // namespace

// Player 1's trigger steps forward and player 2's (switch 3) steps back; the test button only goes
// forward, so with that button alone the list is walked by wrapping.
int tm_next_item() { return in().switch_pressed(1) || in().test_pressed() || in().key_pressed(kVkDown); }
int tm_prev_item() { return in().switch_pressed(3) || in().key_pressed(kVkUp); }
// Also serves as "value up" in tm_step_byte, so on a stepped item the same press that would
// execute raises the value.
int tm_execute() { return in().switch_pressed(0) || in().service_pressed() || in().key_pressed(kVkLControl); }
int tm_value_down() { return in().switch_pressed(2) || in().key_pressed(kVkSpace); }
// Accepts both triggers and the test button, which also move the cursor, so a screen must not call
// tm_move_cursor while a YES/NO prompt is up.
int tm_yes_no_toggle() {
  return in().switch_pressed(3) || in().key_pressed(kVkLeft) || in().test_pressed() || in().switch_pressed(1) ||
         in().key_pressed(kVkRight);
}
int tm_value_down_held() { return in().switch_down(2) || in().key_down(kVkSpace); }
int tm_value_up_held() { return in().switch_down(0) || in().service_down() || in().key_down(kVkLControl); }

void tm_cell(int column, int row, uint32_t color, const char *fmt, ...) {
  // Text beyond 255 characters is cut by vsnprintf, not overrun; the limit covers the whole
  // formatted string, including one with several lines.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  tm_draw().cell_text(column, row, color, buf);
}

void tm_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  tm_draw().text_at(mode, flags, color, x, y, buf);
}

void tm_dx(int x, int y, uint32_t color, uint32_t flags, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  tm_draw().dx_text(x, y, color, flags, buf);
}

void tm_centred_big(int y, uint32_t color, const char *text) {
  // The text goes through "%s", so a percent sign in it is printed and not taken as a format.
  tm_at(3, text_align_hcentre | text_align_vcentre, color, 320, y, "%s", text);
}
void tm_title(const char *padded) { tm_cell(31, 3, kTmWhite, "%s", padded); }

// Draws the help block for one frame, centred at x 320. Types outside 1 to 14 draw nothing, and
// the array is indexed only after that check.
void test_draw_help(int line_offset, int type) {
  static const char *const kLines[15][3] = {
      /*0*/ {},
      /*1*/ {"P1/P2 GUN TRIGGER = SELECT ITEM", "P1 START BUTTON = EXECUTE"},
      /*2*/ {"P1/P2 GUN TRIGGER = SELECT ITEM", "P1 START BUTTON = EXIT"},
      /*3*/ {"P1 START BUTTON = EXIT"},
      /*4*/ {"P1 START BUTTON = CANCEL"},
      /*5*/ {"P1/P2 GUN TRIGGER = PREV NEXT PAGE", "P1 START BUTTON = EXIT", "P2 START BUTTON = SUB MENU"},
      /*6*/ {"P1/P2 GUN TRIGGER = SELECT ITEM", "P1 START BUTTON = VALUE UP OR ENTER", "P2 START BUTTON = VALUE DOWN"},
      /*7*/ {"P1/P2 GUN TRIGGER = YES/NO", "P1 START BUTTON = DECIDE"},
      /*8*/ {},
      /*9*/ {"P1 START BUTTON = ABORT"},
      /*10*/ {"P1/P2 GUN TRIGGER = SELECT OPTION", "P1/P2 START BUTTON = CHANGE VALUE"},
      /*11*/ {"P1/P2 GUN TRIGGER = SELECT OPTION", "P1/P2 START BUTTON = CHANGE VALUE"},
      /*12*/ {"PRESS TEST BUTTON = MAIN MENU"},
      /*13*/ {"PRESS LEFT CONTROL KEY BUTTON = MAIN MENU"},
      /*14*/ {"LEFT CONTROL KEY = EXIT"},
  };
  if (type < 1 || type > 14) return;
  // Sixteen pixels to a line: offset 0 puts the first line at y 400, and offset -1 puts it at 384.
  const int y0 = 16 * (25 + line_offset);
  if (type == 8) {
    static const char *const kEntry[4] = {
        "P1/P2 GUN TRIGGER   = SELECT CHARACTER(RIGHT/LEFT)", "P1/P2 OPTION BUTTON = SELECT CHARACTER(DOWN/UP)   ",
        "P1 + P2 GUN TRIGGER = BACK SPACE                  ", "P4 START BUTTON     = BACK MENU                   "};
    // Type 8 has four lines and starts one line higher than the others, at y 384 to 432 for offset
    // 0.
    for (int i = 0; i < 4; ++i) tm_at(1, text_align_hcentre, kTmWhite, 320, y0 - 16 + 16 * i, "%s", kEntry[i]);
    const bool j = machine_get_region_char() == 'J';
    tm_at(1, text_align_hcentre, kTmWhite, 528, 276, "%s", "P1 START = ENTER       ");
    if (j) tm_at(1, text_align_hcentre, kTmWhite, 528, 292, "%s", "P2 START = CHANGE KANJI");
    // The kanji line exists only in region J; elsewhere the page line moves up from y 308 to 292
    // to close the gap.
    tm_at(1, text_align_hcentre, kTmWhite, 528, j ? 308 : 292, "%s", "P3 START = CHANGE PAGE ");
    return;
  }
  // Unfilled slots of the table are null, so a type with fewer than three lines stops at its first
  // null.
  for (int i = 0; i < 3 && kLines[type][i]; ++i)
    tm_at(1, text_align_hcentre, kTmWhite, 320, y0 + 16 * i, "%s", kLines[type][i]);
}

void test_msg_now_saving() { tm_centred_big(352, kTmRed, "NOW SAVING"); }
void test_msg_now_erasing() { tm_centred_big(352, kTmRed, "NOW ERASING"); }
void test_msg_aborted() { tm_centred_big(352, kTmRed, "ABORTED"); }
void test_msg_check_all_items() { tm_centred_big(352, kTmRed, "CHECK ALL ITEMS BEFORE OPERATION."); }
void test_msg_no_modification() { tm_centred_big(352, kTmWhite, "NO MODIFICATION"); }
void test_msg_not_set() { tm_centred_big(352, kTmWhite, "NOT SET"); }
void test_msg_no_cleared() { tm_centred_big(352, kTmWhite, "NO CLEARED"); }
void test_msg_save_failed() { tm_centred_big(352, kTmRed, "SAVE FAILED"); }

namespace {
// Lays out question, YES, slash and NO on one row, one cell per character. "SURE?" at column 37
// puts "  YES" at 42, the slash at 47 and NO at 48. The current choice is red, the other white.
void prompt(int column, int row, const char *question, int choice) {
  int c = column;
  tm_cell(c, row, kTmWhite, "%s", question);
  c += static_cast<int>(std::strlen(question));
  tm_cell(c, row, choice ? kTmRed : kTmWhite, "  YES");
  // Five cells for "  YES" with its two leading spaces; changing that text means changing this
  // step.
  c += 5;
  tm_cell(c, row, kTmWhite, "/");
  c += 1;
  tm_cell(c, row, choice ? kTmWhite : kTmRed, "NO");
}
}  // namespace

void test_prompt_save_changes(int choice) { prompt(15, 23, "YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?", choice); }
void test_prompt_clear_all(int choice) { prompt(23, 18, "DO YOU WANT TO CLEAR ALL DATA?", choice); }
void test_prompt_sure_clear(int choice) { prompt(37, 20, "SURE?", choice); }
void test_prompt_factory_settings(int choice) { prompt(23, 8, "DO YOU WANT ALL FACTORY SETTINGS?", choice); }
void test_prompt_sure_factory(int choice) { prompt(37, 10, "SURE?", choice); }

// ---- the screen pattern ----

bool tm_item_visible(const test_editor &e, int index) {
  // The region tests return -1 only when the item must not appear here; 0 (no restriction) and 1
  // both let it through. The screen's own rule is asked last, and only for items that passed the
  // rest.
  const test_item &it = e.items[index];
  if (it.flags & kTiHidden) return false;
  if (test_item_only_in_region(it.flags) < 0) return false;
  if (test_item_hidden_in_region(it.flags) < 0) return false;
  return !e.shown || e.shown(it, index);
}

namespace {
// Moves on in the given direction until the cursor rests on a visible item, wrapping at both ends.
// Direction 0 leaves the cursor where it is, even on a hidden item.
void skip(const test_editor &e, int dir) {
  if (dir == 0) return;
  // The bound ends the search when no item is visible; without it such a list would loop forever.
  for (int n = 0; n <= e.count && !tm_item_visible(e, e.st->cursor); ++n) {
    int c = e.st->cursor + dir;
    if (c >= e.count) c = 0;
    if (c < 0) c = e.count - 1;
    e.st->cursor = static_cast<int16_t>(c);
  }
}
}  // namespace

void tm_move_cursor(const test_editor &e) {
  test_editor_state &s = *e.st;
  int dir = 0;
  // When both directions are pressed in one frame, next wins. With five items, next from 4 gives
  // 0, and if item 0 is hidden the skip goes on to 1.
  if (tm_next_item()) {
    s.cursor = static_cast<int16_t>(s.cursor >= e.count - 1 ? 0 : s.cursor + 1);
    dir = 1;
  } else if (tm_prev_item()) {
    s.cursor = static_cast<int16_t>(s.cursor <= 0 ? e.count - 1 : s.cursor - 1);
    dir = -1;
  }
  skip(e, dir);
  // Traced after the skip, so the line names the item the cursor ended on.
  if (dir != 0) tm_trace_item(e);
}

void tm_trace_item(const test_editor &e) { tm_trace("item %d %s", e.st->cursor, e.items[e.st->cursor].caption); }

void tm_first_frame(const test_editor &e) {
  // Starting on the last item, the skip leaves the cursor there if it is visible; otherwise it
  // wraps to 0 and takes the first visible one.
  e.st->cursor = static_cast<int16_t>(e.count - 1);
  e.st->state = 1;
  skip(e, 1);
}

void tm_run_handler(const test_editor &e) {
  test_editor_state &s = *e.st;
  // Handlers share frames and sub_state, so both are cleared when the cursor reaches another item.
  // Otherwise a half-finished step of one item, such as tm_exit's prompt, would carry over into
  // the next.
  if (s.cursor != s.last_cursor) {
    s.frames = 0;
    s.sub_state = 0;
  }
  s.last_cursor = s.cursor;
  const test_item &it = e.items[s.cursor];
  if (it.handler && it.handler(it.param) != 0) s.state = 2;
}

// Hidden items take no row and leave no hole. A gap is added before its item and the second row
// after it: a plain item, a two-row item and a gap item land on rows 5, 6 and 9.
void tm_draw_items(const test_editor &e, int column, void (*value)(const test_item &item, int index, int row)) {
  int row = 5;
  for (int i = 0; i < e.count; ++i) {
    if (!tm_item_visible(e, i)) continue;
    test_item &it = e.items[i];
    if (it.flags & kTiGap) ++row;
    // Kept in the item itself, through the editor's pointer; a hidden item keeps the row of its
    // last drawing.
    it.row = row;
    tm_cell(column, row, i == e.st->cursor ? kTmRed : kTmWhite, "%s", it.caption);
    if (value) value(it, i, row);
    row += (it.flags & kTiTwoRows) ? 2 : 1;
  }
}

uint32_t tm_value_colour(bool equals_default) { return equals_default ? kTmGreen : kTmRed; }

namespace {
// Set in the first frame of a save and read in the frames after it to choose the message. It is
// shared by all screens, so only one save may run at a time.
int g_last_save_result = 1;
void write_record(const void *ctx) {
  const test_editor &e = *static_cast<const test_editor *>(ctx);
  // Only memory changes here; the file is written afterwards by tm_save_settings. live_offset plus
  // size must stay within the settings block.
  std::memcpy(cfg_get_block()->bytes + e.live_offset, e.edited_copy, static_cast<size_t>(e.size));
}
}  // namespace

// The caller must enter with frames at 0, or the write is skipped. Calls 1 to 60 draw the message
// and return 0, call 61 returns 1, and a failed write closes the screen in the same way.
int32_t tm_save_frames(test_editor_state &s, const char *screen, void (*write)(const void *ctx), const void *ctx) {
  s.busy = 1;
  if (s.frames == 0) {
    // The record must reach the live block before the file is written, because the save takes no
    // data of its own.
    write(ctx);
    g_last_save_result = tm_save_settings(screen);
    s.saved = 1;
  }
  if (s.frames < 60) {
    if (g_last_save_result) test_msg_now_saving();
    else test_msg_save_failed();
    ++s.frames;
    return 0;
  }
  s.frames = 0;
  s.busy = 0;
  return 1;
}

int32_t tm_message_frames(test_editor_state &s, void (*message)()) {
  s.busy = 1;
  if (s.frames < 60) {
    message();
    ++s.frames;
    return 0;
  }
  s.frames = 0;
  s.busy = 0;
  return 1;
}

// Only sub_state 0 waits for a press. Any other value goes straight to the save, which is how
// tm_exit uses it from its state 3.
int32_t tm_save_and_exit(const test_editor &e) {
  test_editor_state &s = *e.st;
  if (s.sub_state == 0) {
    if (!tm_execute()) return 0;
    s.sub_state = 1;
    s.frames = 0;
  }
  return tm_save_frames(s, e.name, write_record, &e);
}

// Sub-states: 0 waits for execute, 1 decides whether to ask, 2 runs the prompt, 3 saves, 4 shows
// NO MODIFICATION. `changed` is read only in state 1, so it may change during the save without
// effect.
int32_t tm_exit(const test_editor &e, bool changed) {
  test_editor_state &s = *e.st;
  switch (s.sub_state) {
    case 0:
      if (!tm_execute()) return 0;
      s.sub_state = 1;
      [[fallthrough]];
    case 1:
      s.busy = 1;
      if (!changed) return 1;
      s.sub_state = 2;
      // NO is preselected, and returning here keeps the press that opened the prompt from also
      // answering it.
      s.choice = 0;
      test_prompt_save_changes(s.choice);
      return 0;
    case 2:
      if (tm_yes_no_toggle()) s.choice = static_cast<int16_t>(!s.choice);
      if (tm_execute()) {
        s.sub_state = s.choice ? 3 : 4;
        s.frames = 0;
        if (s.sub_state == 3) return tm_save_and_exit(e);
      } else {
        test_prompt_save_changes(s.choice);
      }
      // After NO, the message starts in this same frame; this is why case 4 stands before case 3.
      if (s.sub_state != 4) return 0;
      [[fallthrough]];
    case 4:
      return tm_message_frames(s, test_msg_no_modification);
    case 3:
      return tm_save_and_exit(e);
    default:
      return 1;
  }
}

int32_t tm_factory_settings(const test_editor &e) {
  // Only the edited copy changes; the live block keeps its values until a save.
  if (tm_execute()) std::memcpy(e.edited_copy, e.default_copy, static_cast<size_t>(e.size));
  return 0;
}

// Lands on the opposite end and does not carry the excess: in 0 to 8, a step of 5 from 7 gives 0,
// not 3.
int tm_step_wrap(int v, int step, int lo, int hi) {
  v += step;
  if (v < lo) return hi;
  if (v > hi) return lo;
  return v;
}

void tm_step_byte(uint8_t *v, int lo, int hi) {
  // Held as int so that 0 minus 1 is -1 and wraps to hi, where a byte would turn to 255. With
  // range 0 to 8, a stored 200 becomes 8 on a down press and 0 on an up press; without a press it
  // stays 200.
  int x = *v;
  if (tm_value_down()) x = (x < lo || x > hi) ? hi : tm_step_wrap(x, -1, lo, hi);
  else if (tm_execute()) x = (x < lo || x > hi) ? lo : tm_step_wrap(x, 1, lo, hi);
  *v = static_cast<uint8_t>(x);
}

int32_t tm_plain_run(test_plain_screen &s, const char *title) {
  // The first frame ignores input, so the press that opened the screen cannot close it at once.
  if (s.st.state == 0) {
    s.st.state = 1;
    return 0;
  }
  tm_title(title);
  test_draw_help(0, 3);
  return tm_execute() ? 1 : 0;
}
