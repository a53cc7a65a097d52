// CARD R/W CHECK: unit check, card check, cleaning, the read-and-write check behind its gesture,
// EXHIBITION MODE and the developer card test's entry.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "gfx/math.h"
#include "gfx/text.h"
#include "io/card_cache.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "io/card_units.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Windows virtual-key code of the E key, polled by sample_e for the developer toggle.
constexpr int kVkE = 0x45;
// The gesture in hidden_switches needs TEST held, exactly this many SERVICE presses, then this
// many frames at that count.
constexpr int kUnlockPresses = 5, kUnlockHoldFrames = 90;
constexpr int kItems = 7;
// The order is shared by kFlags in listed, by kCaptions and, for the first five values, by
// kDrivers, so a new item has to be inserted at the same index in all of them.
enum { kItemUnit, kItemCard, kItemCleaning, kItemReadWrite, kItemMagc, kItemExhibition, kItemExit };

// State of the whole screen, zeroed by card_check_init. card_check_run moves st.cursor over the
// listed items and hands the frame to that item's handler; st.sub_state and st.frames belong to
// whichever item is under the cursor and are cleared when it changes. The per-item records g_cc
// and g_sel live apart and are reset by the items' own init functions.
struct card_screen {
  test_editor_state st;  // state, busy, last_cursor, cursor, frames, sub_state
  // Set while one of the first five items is running; the menu is then replaced by that item's
  // caption.
  int32_t active;
  // save_request stays set until exhibition_save returns 1; saved limits that request to a single
  // write.
  int16_t save_request, saved;
  int32_t e_latch;
  // rw_latch allows one toggle per hold of TEST; all three fall to zero when TEST is released.
  int32_t rw_latch, rw_frames, service_presses;
  uint32_t exhibition_default, exhibition_saved, exhibition;
  uint32_t magc_shown, rw_shown;
  // Key samples of the last two frames; a press is e_now set with e_prev clear.
  int32_t e_now, e_prev;
  int32_t save_result;
};
card_screen g;

// Progress of CARD CHECK. verdict indexes kVerdicts, and player_pos and slot are both -1 when no
// unit is ready.
struct card_check_rec {
  int32_t state, verdict, player_pos, slot;
};
card_check_rec g_cc;

// Shared by CLEANING and READ AND WRITE CHECK. state belongs to select_driver, sub_state to the
// procedure on the chosen slot; select_init clears both before either item starts.
struct select_rec {
  int32_t state, sub_state, cursor, slot;
  // Readiness by player, index 0 for player 1, taken once in select_init and not refreshed while
  // the page is open.
  int32_t available[4];
  int32_t exit_available, none_available, passes;
  // compare is 0 before the comparison, 1 on a match and -1 on a mismatch. ticket is -1 when
  // nothing is pending.
  int32_t compare, ticket;
  int32_t confirm;  // the read-and-write prompt: 0 asking, 1 agreed; choice 1 YES
  int32_t choice;
};
select_rec g_sel;
uint8_t g_pattern[kCardDataSize], g_readback[kCardDataSize];
std::atomic<int32_t> g_ticket_result{0};

// fmt is a printf format with at most one %d; a text without one simply ignores v.
void status(int line, uint32_t colour, const char *fmt, int v = 0) {
  char b[96];
  std::snprintf(b, sizeof b, fmt, v);
  tm_at(1, text_align_hcentre, colour, 320, line == 0 ? 220 : 244, "%s", b);
}
void list_line(int x, int y, uint32_t colour, const char *text) { tm_at(1, 0, colour, x, y, "%s", text); }

// Players count from 1 and slots run the other way from 0: player 1 is slot 3, player 4 is slot 0.
int slot_of(int player_pos) { return 4 - player_pos; }

// Decides whether a row exists for both drawing and cursor movement. Flag 0x20 ties a row to the
// TEST and SERVICE gesture, 0x8 to a developer build, and 0x10 to a nonzero exhibition byte, so
// EXHIBITION MODE has no row while it is off.
bool listed(int i) {
  static const uint32_t kFlags[kItems] = {0, 0, 0, 0x20, 0x8, 0x10, 0x2};
  const uint32_t f = kFlags[i];
  if (f & 0x1) return false;
  if ((f & 0x8) && !g.magc_shown) return false;
  if ((f & 0x20) && !g.rw_shown) return false;
  if ((f & 0x10) && (g.exhibition & 0xFF) == 0) return false;
  return true;
}

// ---- CARD CHECK ----

void card_check_item_init() {
  std::memset(&g_cc, 0, sizeof g_cc);
  g_cc.player_pos = g_cc.slot = -1;
  // If no unit is ready the loop leaves slot at -1, which card_check_proc turns into the NOT FOUND
  // state.
  for (int n = 1; n <= 4; ++n)
    if (cardrw_unit_ready(slot_of(n))) {
      g_cc.player_pos = n;
      g_cc.slot = slot_of(n);
      break;
    }
}

// Runs one frame of recognise, eject and verdict, and returns 1 when the item may close. stop
// records whether EXECUTE should leave at once (state 6) or first show the canceled message (state
// 5).
int card_check_proc() {
  card_check_rec &c = g_cc;
  // States 6 and 7 are exempt, otherwise leaving the NOT FOUND page would be thrown back to state
  // 8 on the next frame.
  if ((c.slot < 0 || c.slot > 3) && c.state < 6) c.state = 8;
  // Sampled before the step, so the prompts below follow the result as it stood when the frame
  // began.
  const int r = c.slot >= 0 ? cardrw_get_op_result(c.slot) : 0;
  bool stop = false;
  switch (c.state) {
    case 0:
      cardrw_reset_op(c.slot);
      c.state = 1;
      break;
    case 1: {
      stop = true;
      // The verdict is read after the step: the recognition sets it in the call that ends.
      const int done = cardrw_recognize(c.slot);
      const int now = cardrw_get_op_result(c.slot);
      // Results 3, 4 and 6 select NEW, USED and INVALID; with none of them seen, verdict keeps its
      // zero and the page reads ERROR.
      if (now == 3) c.verdict = 1;
      else if (now == 4) c.verdict = 2;
      else if (now == 6) c.verdict = 3;
      if (r == 1) {
        status(0, kTmWhite, "PLEASE INSERT CARD");
        status(1, kTmWhite, "INTO PLAYER %d SIDE CARD R/W.", c.player_pos);
      } else if (r == 2) {
        status(0, kTmWhite, "NOW CHECKING...");
      }
      // Result 9 also ends the step, so the sequence moves on even when the recognition has not
      // returned 1 or 2.
      if (done == 1 || done == 2 || r == 9) {
        cardrw_reset_op(c.slot);
        c.state = 2;
      }
      break;
    }
    case 2:
      status(0, kTmWhite, "NOW EJECTING...");
      if (cardrw_eject(c.slot) || r == 9) {
        cardrw_reset_op(c.slot);
        c.state = 3;
      }
      break;
    case 3:
      c.state = 4;
      break;
    case 4: {
      stop = true;
      static const char *const kVerdicts[4] = {"ERROR", "NEW CARD", "USED CARD", "INVALID CARD"};
      status(0, kTmWhite, "CHECK IS COMPLETED.");
      status(1, kTmWhite, kVerdicts[c.verdict & 3]);
      break;
    }
    case 5:
      stop = true;
      status(0, kTmWhite, "CHECK IS CANCELED.");
      break;
    case 6:
      stop = true;
      cardrw_reset_all();
      c.state = 7;
      break;
    case 7:
      test_draw_help(0, 3);
      return 1;
    default:
      stop = true;
      status(0, kTmWhite, "CARD R/W NOT FOUND.");
      break;
  }
  // Uses the state after the switch: a frame that has just moved from 6 to 7 ignores EXECUTE and
  // cannot be sent back.
  const int s = c.state;
  if ((s <= 5 || s == 8) && tm_execute()) c.state = stop ? 6 : 5;
  test_draw_help(0, stop ? 3 : 4);
  return 0;
}

// ---- the unit selection, CLEANING and READ AND WRITE CHECK ----

void select_init() {
  std::memset(&g_sel, 0, sizeof g_sel);
  int ready = 0;
  // Stores 1 or 0 for the player and adds the same value to the count.
  for (int n = 1; n <= 4; ++n) ready += g_sel.available[n - 1] = cardrw_unit_ready(slot_of(n)) ? 1 : 0;
  g_sel.exit_available = 1;
  g_sel.none_available = ready == 0;
  // Row 4 is EXIT, the one row that is selectable with no unit ready.
  g_sel.cursor = 4;
  g_sel.ticket = -1;
}

// Returns 0 while choosing, 1 with s.slot set, or -1 for EXIT.
int select_page() {
  select_rec &s = g_sel;
  int dir = 0;
  if (tm_next_item()) {
    s.cursor = s.cursor >= 4 ? 0 : s.cursor + 1;
    dir = 1;
  } else if (tm_prev_item()) {
    s.cursor = s.cursor <= 0 ? 4 : s.cursor - 1;
    dir = -1;
  }
  // Steps over players without a ready unit, in the direction of travel. With only player 2 ready,
  // moving on from EXIT goes 4, 0, 1 and stops. With none ready, four steps bring the cursor round
  // to EXIT again.
  for (int n = 0; dir && n < 4 && s.cursor < 4 && !s.available[s.cursor]; ++n) {
    s.cursor += dir;
    if (s.cursor > 4) s.cursor = 0;
    if (s.cursor < 0) s.cursor = 4;
  }
  if (tm_execute()) {
    if (s.cursor == 4) return -1;
    // Cursor rows start at 0 and players at 1, so row 0 gives slot 3, the same mapping as slot_of.
    s.slot = 4 - (s.cursor + 1);
    return 1;
  }
  if (s.none_available) status(0, kTmWhite, "CARD R/W NOT FOUND.");
  for (int row = 0; row < 4; ++row) {
    char b[40];
    std::snprintf(b, sizeof b, "PLAYER %d SIDE CARD R/W", row + 1);
    list_line(56, 96 + 16 * row, row == s.cursor ? kTmRed : s.available[row] ? kTmWhite : kTmGrey, b);
  }
  list_line(56, 176, s.cursor == 4 ? kTmRed : kTmWhite, "EXIT");
  test_draw_help(0, 1);
  return 0;
}

// Runs read checks as cleaning passes, then ejects. Returns 1 from sub-state 8, one frame after
// the reset in 7.
int cleaning_proc() {
  select_rec &s = g_sel;
  const int slot = s.slot;
  const int r = cardrw_get_op_result(slot);
  bool stop = false;
  switch (s.sub_state) {
    case 0:
      cardrw_reset_op(slot);
      s.passes = 0;
      s.sub_state = 1;
      break;
    case 1: {
      stop = true;
      const int done = cardrw_read_check(slot);
      if (r == 1) {
        status(0, kTmWhite, "PLEASE INSERT CARD");
        status(1, kTmWhite, "INTO PLAYER %d SIDE CARD R/W.", s.cursor + 1);
      } else if (r == 2) {
        status(0, kTmWhite, "NOW CLEANING...");
      }
      if (done || r == 9) {
        cardrw_reset_op(slot);
        s.sub_state = 2;
      }
      break;
    }
    case 2:
      // The count is raised before the test, so the first pass gives 1 < 1, false, and goes on to
      // the eject; the constant sets the number of passes.
      s.sub_state = ++s.passes < 1 ? 1 : 3;
      break;
    case 3:
      status(0, kTmWhite, "NOW EJECTING...");
      if (cardrw_eject(slot) || r == 9) {
        cardrw_reset_op(slot);
        s.sub_state = 4;
      }
      break;
    case 4:
      s.sub_state = 5;
      break;
    case 5:
      stop = true;
      status(0, kTmWhite, "CLEANING IS COMPLETED.");
      break;
    case 6:
      stop = true;
      status(0, kTmWhite, "CLEANING IS CANCELED.");
      break;
    case 7:
      stop = true;
      cardrw_reset_all();
      s.sub_state = 8;
      break;
    default:
      return 1;
  }
  // 7 and 8 are already on the way out, and a press there must not restart the reset. Elsewhere a
  // press goes to the canceled page, or straight to the reset if the frame was a waiting or final
  // page.
  if (s.sub_state != 7 && s.sub_state != 8 && tm_execute()) s.sub_state = stop ? 7 : 6;
  test_draw_help(0, stop ? 3 : 9);
  return 0;
}

// A step that waits for a queued command's ticket; 1 once it has completed.
int ticket_step(int32_t (*queue)(int, std::atomic<int32_t> *), int slot) {
  select_rec &s = g_sel;
  if (s.ticket == -1) {
    s.ticket = queue(slot, &g_ticket_result);
    return 0;
  }
  if (!cardrw_op_done(slot, s.ticket)) return 0;
  s.ticket = -1;
  return 1;
}

void field_name(char *b, size_t n, int i) { std::snprintf(b, n, "unit_check.data%d", i); }

// Writes a random pattern to the card, reads it back and compares. Nothing touches the card until
// the prompt is answered YES; NO returns 1 and closes the item.
int read_write_proc() {
  select_rec &s = g_sel;
  const int slot = s.slot;
  // The card's data goes: ask first.
  if (!s.confirm) {
    status(0, kTmWhite, "DATA ON THE CARD WILL BE LOST");
    tm_cell(34, 16, s.choice ? kTmRed : kTmWhite, "YES");
    tm_cell(38, 16, kTmWhite, "/");
    tm_cell(40, 16, s.choice ? kTmWhite : kTmRed, "NO");
    test_draw_help(0, 7);
    // choice starts at 0 from select_init, so EXECUTE without a toggle means NO.
    if (tm_yes_no_toggle()) s.choice ^= 1;
    else if (tm_execute()) {
      if (!s.choice) return 1;
      s.confirm = 1;
    }
    return 0;
  }
  const int r = cardrw_get_op_result(slot);
  bool stop = false;
  char name[32];
  switch (s.sub_state) {
    case 0:
      cardrw_reset_op(slot);
      s.passes = s.compare = 0;
      // The ticket is cleared here because sub-state 1 would otherwise poll a command it had not
      // queued.
      s.ticket = -1;
      std::memset(g_pattern, 0, sizeof g_pattern);
      std::memset(g_readback, 0, sizeof g_readback);
      s.sub_state = 1;
      break;
    case 1:
      status(0, kTmWhite, "PLEASE INSERT CARD");
      if (ticket_step(cardrw_queue_intake, slot)) s.sub_state = 2;
      break;
    case 2:
      status(0, kTmWhite, "PLEASE INSERT CARD");
      // A check that completes with no card held leaves the ticket at -1, so the next frame queues
      // another check; this repeats until a card is there.
      if (ticket_step(cardrw_queue_card_check, slot) && cardrw_card_held(slot)) s.sub_state = 3;
      break;
    case 3:
      cardrw_reset_op(slot);
      // The pattern is kept in g_pattern as the reference for the comparison and copied field by
      // field into the card data that is to be written.
      for (uint8_t &b : g_pattern) b = static_cast<uint8_t>(rnd_below(255));
      carddata_fill(slot, 0);
      for (int i = 0; i < kCardDataSize; ++i) {
        field_name(name, sizeof name, i);
        carddata_set_field(slot, name, g_pattern[i]);
      }
      status(0, kTmWhite, "NOW WRITING...");
      s.sub_state = 4;
      break;
    case 4:
      status(0, kTmWhite, "NOW WRITING...");
      // Here ticket is just a started flag: -1 starts the write, 0 means it is being stepped. If
      // the write ends without success the flag returns to -1 while the sub-state stays 4, so the
      // write is started again.
      if (s.ticket == -1) {
        s.ticket = 0;
        cardcache_start_write(slot, 2, 1, 1, 1, 1, 1, 1, "ABC");
      } else if (cardcache_write_step(slot)) {
        s.ticket = -1;
        if (cardcache_write_ok(slot)) s.sub_state = 5;
      }
      break;
    case 5:
      cardrw_reset_op(slot);
      // Clears the card data set in sub-state 3; without this, a read that delivered nothing could
      // compare equal to the pattern still in memory.
      carddata_fill(slot, 0);
      status(0, kTmWhite, "NOW READING...");
      s.sub_state = 6;
      break;
    case 6:
      status(0, kTmWhite, "NOW READING...");
      // Any nonzero return moves on; whether the data is right is left to the comparison in
      // sub-state 8.
      if (cardrw_read_check(slot)) s.sub_state = 7;
      break;
    case 7:
      for (int i = 0; i < kCardDataSize; ++i) {
        field_name(name, sizeof name, i);
        g_readback[i] = static_cast<uint8_t>(carddata_get_field(slot, name));
      }
      s.sub_state = 8;
      break;
    case 8:
      s.compare = std::memcmp(g_pattern, g_readback, sizeof g_pattern) == 0 ? 1 : -1;
      status(0, kTmWhite, "NOW READING...");
      s.sub_state = 9;
      break;
    case 9:
      cardrw_reset_op(slot);
      s.sub_state = 10;
      break;
    case 10:
      status(0, kTmWhite, "NOW EJECTING...");
      if (cardrw_eject(slot) || r == 9) {
        cardrw_reset_op(slot);
        s.sub_state = 11;
      }
      break;
    case 11:
    case 12:
    case 13:
      stop = true;
      // 11 becomes 12 or 13 within the same frame, so the message below already shows the outcome.
      if (s.sub_state == 11) s.sub_state = s.compare == 1 ? 12 : 13;
      status(0, kTmWhite, s.sub_state == 12 ? "CHECK IS SUCCESSFUL." : "R/W ERROR.");
      break;
    case 14:
      stop = true;
      status(0, kTmRed, "READ AND WRITE CHECK IS CANCELED.");
      break;
    case 16:
      stop = true;
      // Asks for a reset of the tested slot alone, unlike the other two procedures, which reset
      // all units.
      cardrw_request_reset(slot);
      s.sub_state = 17;
      break;
    default:
      return 1;
  }
  // The limit keeps a press from pulling 16 or 17 back into the sequence.
  if (s.sub_state < 16 && tm_execute()) s.sub_state = stop ? 16 : 14;
  test_draw_help(0, stop ? 3 : 9);
  return 0;
}

// The selection, then the procedure on the chosen slot; 1 when done.
int select_driver(int (*proc)()) {
  select_rec &s = g_sel;
  switch (s.state) {
    case 0: {
      const int a = select_page();
      if (a == 1) {
        s.state = 1;
        s.sub_state = 0;
      } else if (a == -1) {
        s.state = 2;
      }
      return 0;
    }
    case 1:
      if (proc()) s.state = 2;
      return 0;
    case 2:
      s.state = 3;
      return 0;
    default:
      return 1;
  }
}

// ---- items ----

struct item_driver {
  void (*init)();
  int (*step)();  // 1 done
};
// Asks for each unit's readiness every frame, so the list follows changes while the page is open.
int unit_check_step() {
  for (int n = 1; n <= 4; ++n) {
    char b[40];
    std::snprintf(b, sizeof b, "PLAYER %d SIDE CARD R/W UNIT", n);
    list_line(176, 96 + 16 * (n - 1), kTmWhite, b);
    const bool ok = cardrw_unit_ready(slot_of(n)) == 1;
    list_line(424, 96 + 16 * (n - 1), ok ? kTmGreen : kTmRed, ok ? "OK " : "BAD");
  }
  test_draw_help(0, 3);
  return tm_execute() ? 1 : 0;
}
int cleaning_step() { return select_driver(cleaning_proc); }
int read_write_step() { return select_driver(read_write_proc); }
int magc_step() { return dev_cardtest_run() ? 1 : 0; }
// Indexed by item number 0 to 4; EXHIBITION MODE and EXIT have no entry and are dispatched
// separately in card_check_run.
const item_driver kDrivers[5] = {
    {nullptr, unit_check_step}, {card_check_item_init, card_check_proc}, {select_init, cleaning_step},
    {select_init, read_write_step}, {dev_cardtest_init, magc_step}};

// Starts and runs one of the first five items, so index must lie within kDrivers.
int32_t item_handler(int32_t index) {
  if (!g.active) {
    g.st.busy = 0;
    // A press with TEST held does not start an item, which keeps the hidden gesture apart from
    // normal selection. The item itself begins on the next frame, so its first step does not see
    // this press.
    if (tm_execute() && !tm_in().test_down()) g.active = 1;
    return 0;
  }
  g.st.busy = 1;
  const item_driver &d = kDrivers[index];
  switch (g.st.sub_state) {
    case 0:
      if (d.init) d.init();
      g.st.sub_state = 1;
      [[fallthrough]];
    case 1:
      if (d.step()) g.st.sub_state = 2;
      break;
    case 2:
      // Sub-states 2 and 3 let frames pass after the item ends, so the press that closed it cannot
      // start it again.
      g.st.sub_state = 3;
      break;
    default:
      g.st.sub_state = 0;
      g.active = 0;
      g.st.busy = 0;
      break;
  }
  return 0;
}
// Takes the press in one frame and returns 1 in the next; busy then holds the cursor still.
int32_t exit_handler(int32_t) {
  if (g.st.sub_state == 0) {
    if (tm_execute() && !tm_in().test_down()) g.st.sub_state = 1;
    return 0;
  }
  g.st.busy = 1;
  return 1;
}
int32_t none_handler(int32_t) { return 0; }

const char *const kCaptions[kItems] = {"CARD R/W UNIT CHECK", "CARD CHECK",      "CARD R/W CLEANING",
                                       "CARD R/W READ AND WRITE CHECK", "MAGC DBG", "EXHIBITION MODE", "EXIT"};

// With no unit ready a single line replaces the per-player ones; otherwise a line appears for each
// missing unit, at a height fixed by player number.
void draw_menu() {
  tm_cell(31, 3, kTmWhite, "  CARD R/W CHECK   ");
  test_draw_help(0, 1);
  int row = 5;
  for (int i = 0; i < kItems; ++i) {
    if (!listed(i)) continue;
    if (i == kItemExit) ++row;
    tm_cell(7, row, i == g.st.cursor ? kTmRed : kTmWhite, "%s", kCaptions[i]);
    if (i == kItemExhibition) {
      // Green means the value equals the factory setting, red that it differs, whether it is on or
      // off.
      const uint32_t v = g.exhibition & 0xFF;
      tm_cell(37, row, v == g.exhibition_default ? kTmGreen : kTmRed, "%s\n", v == 0 ? "OFF" : v == 1 ? "ON" : "UNKNOWN");
    }
    ++row;
  }
  int ready = 0;
  for (int n = 1; n <= 4; ++n) ready += cardrw_unit_ready(slot_of(n)) ? 1 : 0;
  if (ready == 0) {
    list_line(56, 192, kTmWhite, "ALL CARD R/W NOT AVAILABLE.");
    return;
  }
  for (int n = 1; n <= 4; ++n) {
    if (cardrw_unit_ready(slot_of(n))) continue;
    char b[48];
    std::snprintf(b, sizeof b, "PLAYER %d SIDE CARD R/W NOT AVAILABLE.", n);
    list_line(56, 192 + 16 * (n - 1), kTmWhite, b);
  }
}

void hidden_switches() {
  const test_input_links &in = tm_in();
  if (in.test_down()) {
    if (in.service_pressed()) ++g.service_presses;
    // The count must be exactly five. Frames add up from the fifth press, and a sixth press stops
    // them until TEST is released.
    if (g.service_presses == kUnlockPresses) ++g.rw_frames;
    if (g.rw_frames >= kUnlockHoldFrames && !g.rw_latch) {
      g.rw_latch = 1;
      g.rw_shown ^= 1;
    }
  } else {
    g.rw_latch = g.rw_frames = g.service_presses = 0;
  }
  if (!test_developer_build()) return;
  if (g.e_now && !g.e_prev && !g.e_latch) {
    g.e_latch = 1;
    g.save_request = 1;
    // Flips the lowest bit and requests the save, which card_check_run carries out from this same
    // frame.
    g.exhibition ^= 1;
  } else if (!(g.e_now && !g.e_prev)) {
    g.e_latch = 0;
  }
}

// Writes the byte on the first call, shows the outcome while st.frames is below 60, then returns
// 1. The saved flag guards the write, so a restart of the frame count by a cursor change cannot
// write twice.
int exhibition_save() {
  g.st.busy = 1;
  ++g.st.frames;
  if (g.st.frames < 60) {
    if (!g.saved) {
      cfg_get_block()->bytes[kCfgExhibition] = static_cast<uint8_t>(g.exhibition);
      g.save_result = tm_save_settings("CARD R/W CHECK");
      g.saved = 1;
    }
    if (g.save_result) test_msg_now_saving();
    else test_msg_save_failed();
    return 0;
  }
  g.st.frames = 0;
  g.st.busy = 0;
  g.saved = 0;
  return 1;
}

// Called last in the frame, so hidden_switches sees the pair from the frame before. Sampling goes
// on while an item is busy, and a press made then is spent before the menu returns.
void sample_e() {
  g.e_prev = g.e_now;
  g.e_now = tm_in().async_key_down(kVkE) ? 1 : 0;
}
}  // namespace

void card_check_init() {
  std::memset(&g, 0, sizeof g);
  g.exhibition_default = test_get_factory_block()->bytes[kCfgExhibition];
  g.exhibition_saved = g.exhibition = cfg_get_block()->bytes[kCfgExhibition];
  g.magc_shown = test_developer_build() ? 1 : 0;
}

// Returns 1 on the frame after an item handler reports that the screen is done. Drawing comes
// first and so shows the cursor as the previous frame left it.
int32_t card_check_run() {
  tm_at(1, text_align_hcentre, kTmWhite, 320, 48, "%s", "CARD R/W CHECK");
  if (g.st.state > 0) {
    if (!g.active) draw_menu();
    else tm_at(1, text_align_hcentre, kTmWhite, 320, 64, "%s", kCaptions[g.st.cursor]);
  }
  int dir = 0;
  if (g.st.state == 0) {
    g.st.cursor = kItemExit;
    g.st.last_cursor = kItemExit;
    g.st.state = 1;
    dir = 1;
  } else if (g.st.state == 2) {
    sample_e();
    return 1;
  }
  if (!g.st.busy) {
    if (tm_next_item()) {
      g.st.cursor = static_cast<int16_t>(g.st.cursor >= kItems - 1 ? 0 : g.st.cursor + 1);
      dir = 1;
    } else if (tm_prev_item()) {
      g.st.cursor = static_cast<int16_t>(g.st.cursor <= 0 ? kItems - 1 : g.st.cursor - 1);
      dir = -1;
    }
    // Skips unlisted rows in the direction of travel. Eight tries cover all seven items, and EXIT
    // is listed in any case. Adding kItems before the remainder keeps it positive: 0 - 1 + 7 gives
    // 6.
    for (int n = 0; dir && n < 8 && !listed(g.st.cursor); ++n)
      g.st.cursor = static_cast<int16_t>((g.st.cursor + dir + kItems) % kItems);
    hidden_switches();
  }
  if (g.save_request && exhibition_save()) g.save_request = 0;
  // A new item must begin at sub-state 0, not at the step the previous one had reached.
  if (g.st.cursor != g.st.last_cursor) {
    g.st.sub_state = 0;
    g.st.frames = 0;
  }
  g.st.last_cursor = g.st.cursor;
  int32_t r = 0;
  switch (g.st.cursor) {
    case kItemExhibition: r = none_handler(0); break;
    case kItemExit: r = exit_handler(0); break;
    default: r = item_handler(g.st.cursor); break;
  }
  if (r) g.st.state = 2;
  sample_e();
  return 0;
}
