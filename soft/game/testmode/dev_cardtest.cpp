// The developer card test (MAGC DBG of CARD R/W CHECK): one card unit at a time, recognise,
// write back, create a soldier card, dump the raw image, print the soldier fields, eject, reset
// and format.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "game/soldier_names.h"
#include "io/card_cache.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "io/card_units.h"
#include "io/input.h"
#include "testmode/dev_tools.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace {

// Runs card operations on one of four slots from a menu of entries held in kEntriesTable. Each
// dev_cardtest_run call draws the slot status, then either handles the menu or calls the chosen
// entry once, so longer operations advance step by step with their progress in g_ct. A nonzero
// result from an entry brings the menu back, and the menu zeroes entry_step so that the next entry
// starts from its first step. Card calls wait until the I/O bus has started. The dump and
// soldier-text functions take their own slot or image, so they also work outside the menu.
constexpr uint32_t kYellow = 0xFFFFFF00u;
// kMenu doubles as the index of EXIT in the table. Choosing EXIT therefore leaves entry at the
// menu value, and its null init ends the page.
constexpr int kMenu = 8, kEntries = 9;

struct cardtest_state {
  int32_t active_slot = 0, menu_cursor = 0;
  uint8_t entry = kMenu;
  int32_t entry_step = 0, wait = 0;
  // field_cursor runs from 1 to 4 and selects area, age, sex or rank in create_run.
  int32_t field_cursor = 1, area = 0, age = 0, sex = 0, rank = 0;
  int format_slot = 0;
} g_ct;

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Each call yields at most 511 characters and longer text is cut, so long reports are built from
// several pieces.
std::string fmt(const char *f, ...) {
  char b[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(b, sizeof b, f, ap);
  va_end(ap);
  return b;
}

// Text of several lines from a cell, one cell row a line.
void cell_lines(int column, int row, uint32_t colour, const std::string &t) {
  size_t at = 0;
  // Text ending in a newline leads to one last empty line at the end of the string, where substr
  // is still valid. Empty lines use up a row without drawing: "A\n\nB" from row 8 puts A on 8 and
  // B on 10.
  for (int r = row; at <= t.size(); r++) {
    const size_t end = t.find('\n', at);
    const std::string line = t.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Passed as an argument, not as the format, so a percent sign in the dumped card text cannot
    // be read as a conversion.
    if (!line.empty()) tm_cell(column, r, colour, "%s", line.c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

// Every entry except RESET checks this switch before doing its card work, and leaves when it is
// pressed.
int p3_start() { return tm_in().switch_pressed(4); }
int slot() { return g_ct.active_slot; }
uint64_t field(const char *name) { return carddata_get_field(slot(), name); }
int ifield(const char *name) { return static_cast<int>(field(name)); }
int ifield_of(int s, const char *name) { return static_cast<int>(carddata_get_field(s, name)); }
void quit_line(int column, int row) { tm_cell(column, row, kTmWhite, "Q = EXIT"); }

void reset_all_ops() {
  for (int i = 0; i < 4; i++) cardrw_reset_op(i);
}
void reset_slot() { cardrw_reset_op(slot()); }
void entry_like_init() {
  reset_slot();
  // Set after the reset, so that the reset cannot overwrite it.
  if (card_op *op = cardrw_get_op(slot())) op->area = 255;
}
void set_area_byte() {
  if (card_op *op = cardrw_get_op(slot())) op->area = static_cast<uint8_t>(carddata_get_area_code());
}

void dump_at(int column, int row) { dev_card_dump(slot(), column, row); }

// ---- the entries ----
int32_t entry_run() {
  tm_cell(3, 22, kTmWhite, "Q = EXIT");
  if (p3_start()) return 1;
  switch (g_ct.entry_step) {
    case 0: {
      // A result left by one recognise call is read on the next call at the earliest, and its text
      // is drawn on the call after that. Any result other than these three repeats the
      // recognition.
      const int seen = cardrw_get_op_result(slot());  // before this frame's step
      cardrw_recognize(slot());
      if (seen == kCardOpUsedCard) g_ct.entry_step = 1;
      else if (seen == kCardOpNewCard) g_ct.entry_step = 2;
      else if (seen == kCardOpRefused) g_ct.entry_step = 3;
      break;
    }
    case 1:
      tm_cell(9, 21, kTmWhite, "ENTRY OK. <USED CARD>\n");
      dump_at(1, 11);
      break;
    case 2:
      tm_cell(9, 21, kTmWhite, "ENTRY OK. <NEW CARD>\n");
      dump_at(1, 11);
      break;
    default:
      cell_lines(9, 17, kTmWhite, "J42 no card ja nai kamo yo !\nENTRY NG.\n");
      break;
  }
  return 0;
}

int32_t write_run() {
  quit_line(3, 13);
  if (p3_start()) return 1;
  // Both the field and the write request are repeated on each call until the exit switch is
  // pressed. The field comes first so that it is in place when the write is made.
  carddata_set_field(slot(), "soldier.local_ver", 2);
  cardrw_write_soldier(slot());
  const card_op *op = cardrw_get_op(slot());
  const int rank = ifield("soldier.rank");
  tm_cell(3, 9, kTmRed, "lver %d", ifield("soldier.local_ver"));
  tm_cell(3, 10, kTmRed, "%d:%d %s", op ? op->area : 255, rank, soldier_rank_name(rank));
  return 0;
}

// Meant for steps of one: with a maximum of 46, 47 becomes 0 and -1 becomes 46. A value far above
// the range, such as a rank of 200 read from a card, drops to 0 on its first step either way.
int wrap(int v, int max) { return v > max ? 0 : v < 0 ? max : v; }

int32_t create_run() {
  quit_line(3, 13);
  if (p3_start()) return 1;
  cardtest_state &c = g_ct;
  switch (c.entry_step) {
    case 0:
      // Area, sex and rank start from the slot's current data, while age keeps its last edited
      // value. Falling through draws the editor in the same call.
      c.field_cursor = 1;
      c.area = ifield("soldier.area");
      c.sex = ifield("soldier.sex");
      c.rank = ifield("soldier.rank");
      c.entry_step = 1;
      [[fallthrough]];
    case 1: {
      const test_input_links &in = tm_in();
      if (in.test_pressed() || in.switch_pressed(1) || in.key_pressed(kVkRight))
        c.field_cursor = c.field_cursor >= 4 ? 1 : c.field_cursor + 1;
      else if (in.switch_pressed(3) || in.key_pressed(kVkLeft))
        c.field_cursor = c.field_cursor <= 1 ? 4 : c.field_cursor - 1;
      // Index 0 is a filler because the cursor starts at 1. The order must match kMax, whose
      // limits are inclusive.
      int32_t *values[5] = {nullptr, &c.area, &c.age, &c.sex, &c.rank};
      static const int kMax[5] = {0, 46, 126, 1, 18};
      int32_t &v = *values[c.field_cursor];
      if (in.switch_pressed(3) || in.key_pressed(kVkUp)) v = wrap(v + 1, kMax[c.field_cursor]);
      else if (in.switch_pressed(1) || in.test_pressed() || in.key_pressed(kVkDown)) v = wrap(v - 1, kMax[c.field_cursor]);
      auto colour = [&](int f) { return c.field_cursor == f ? kTmRed : kTmWhite; };
      tm_cell(3, 10, colour(1), "area:%6s ", soldier_area_name(c.area));
      tm_cell(14, 10, colour(2), "age:%02d ", c.age);
      tm_cell(22, 10, colour(3), "sex:%6s ", soldier_sex_name(c.sex));
      tm_cell(33, 10, colour(4), "rank:%s ", soldier_rank_name(c.rank));
      if (tm_execute()) c.entry_step = 2;
      return 0;
    }
    case 2:
      // The clear must come first or it would wipe the fields set below. The step repeats until
      // the create call returns 1, rebuilding the same data from g_ct each time.
      carddata_fill(slot(), 0);
      carddata_set_field(slot(), "soldier.local_ver", 0);
      carddata_set_field(slot(), "soldier.rank", static_cast<uint64_t>(c.rank));
      carddata_set_field(slot(), "soldier.sex", static_cast<uint64_t>(c.sex));
      carddata_set_field(slot(), "soldier.age", static_cast<uint64_t>(c.age));
      carddata_set_field(slot(), "soldier.area", static_cast<uint64_t>(c.area));
      set_area_byte();
      tm_cell(3, 9, kYellow, "CREATING SOLDIER CARD\n\n");
      if (cardrw_create_card(slot()) == 1) c.entry_step = 3;
      return 0;
    // Reached on the call after a successful create, and returns to the menu.
    default:
      return 1;
  }
}

int32_t dump_run() {
  quit_line(3, 21);
  if (p3_start()) return 1;
  cardrw_read_check(slot());
  dump_at(1, 11);
  return 0;
}

// Reads count fields named by the prefix and a two-digit index, such as soldier.medal03, and keeps
// the last decimal digit of each. A space goes before each new group: 12 fields in groups of 10
// print as ten digits, a space and two digits.
std::string digits_of(int slot, const char *prefix, int count, int group) {
  std::string s;
  for (int i = 0; i < count; i++) {
    if (i && i % group == 0) s += ' ';
    s += fmt("%d", static_cast<int>(carddata_get_field(slot, fmt("%s%02d", prefix, i).c_str()) % 10));
  }
  return s;
}

int32_t recognize_run() {
  quit_line(3, 21);
  if (p3_start()) return 1;
  cardrw_read_check(slot());
  tm_cell(2, 9, kTmWhite, "lver %d", ifield("soldier.local_ver"));
  cell_lines(3, 10, kTmWhite, dev_card_soldier_text(slot()));
  return 0;
}

int32_t eject_run() {
  quit_line(3, 13);
  if (p3_start()) return 1;
  // The eject call is repeated on each frame until it reports success.
  return cardrw_eject(slot()) ? 1 : 0;
}

// Only requests the reset, and returns to the menu at once without waiting for it.
int32_t reset_run() {
  cardrw_request_reset(slot());
  return 1;
}

// Goes through steps 0, 1, 2 and 4, then back to 0, so the whole cycle over the four slots repeats
// until the exit switch is pressed.
int32_t format_run() {
  quit_line(3, 22);
  if (p3_start()) return 1;
  cardtest_state &c = g_ct;
  dump_at(1, 11);
  tm_cell(1, 27, kTmWhite, "WAIT %d \n", c.wait);
  switch (c.entry_step) {
    case 0:
      reset_all_ops();
      c.wait = 30;
      c.entry_step = 1;
      [[fallthrough]];
    case 1:
      cell_lines(3, 8, kYellow, "PRESS 'F' : FORMAT\nPRESS 'E' : EJECT\n\n");
      reset_all_ops();
      c.format_slot = 0;
      c.entry_step = 2;
      break;
    case 2:
      carddata_fill(slot(), 0);
      set_area_byte();
      tm_cell(3, 9, kYellow, "FORMATING NOW.\n\n");
      // The slot number advances only after a successful write, so a slot is retried until it
      // returns 1. After slot 3 the number becomes 4 and the step ends.
      if (cardrw_write_blank(c.format_slot) == 1 && ++c.format_slot >= 4) c.entry_step = 4;
      break;
    default:
      tm_cell(3, 9, kYellow, "PRESS 'M' : MORE\n");
      // A wait of 30 keeps the final text up for 30 calls before the cycle restarts.
      if (c.wait-- <= 1) c.entry_step = 0;
      break;
  }
  return 0;
}

// init runs once when the entry is chosen; run is called on later frames until it returns nonzero.
struct cardtest_entry {
  const char *caption;
  void (*init)();
  int32_t (*run)();
};
// The order is the menu order, and EXIT must stay at index kMenu.
const cardtest_entry kEntriesTable[kEntries] = {
    {"ENTRY", entry_like_init, entry_run},       {"WRITE", reset_all_ops, write_run},
    {"CREATE SOLDIER", reset_slot, create_run},  {"DUMP CARD DATA", entry_like_init, dump_run},
    {"RECOGNIZE", entry_like_init, recognize_run}, {"EJECT", reset_slot, eject_run},
    {"RESET", reset_slot, reset_run},            {"FORMAT", reset_slot, format_run},
    {"EXIT", nullptr, nullptr},
};

}  // namespace

// Builds the report as newline-separated text for cell_lines, reading each field from the given
// slot. The last line has no newline.
std::string dev_card_soldier_text(int s) {
  std::string t = "--- soldier data ---\n";
  t += fmt("ver:%02d country:%02d ", ifield_of(s, "soldier.local_ver"), ifield_of(s, "soldier.country_area"));
  for (int i = 0; i < 5; i++) t += fmt("name%d:%02x ", i, ifield_of(s, fmt("soldier.name%d", i).c_str()));
  t += "\n";
  t += fmt("area:%6s age:%03d sex:%s rank:%s \n", soldier_area_name(ifield_of(s, "soldier.area")), ifield_of(s, "soldier.age"),
           soldier_sex_name(ifield_of(s, "soldier.sex")), soldier_rank_name(ifield_of(s, "soldier.rank")));
  t += fmt("l3     :%08d score  :%08d time   :%08d limit  :%08d \n", ifield_of(s, "soldier.l3_ok"),
           ifield_of(s, "soldier.total_score"), ifield_of(s, "soldier.clear_time"), ifield_of(s, "soldier.card_limit"));
  t += fmt("combo  :%08d criti  :%08d hit    :%08d bullet :%08d \n", ifield_of(s, "soldier.combo"), ifield_of(s, "soldier.critical"),
           ifield_of(s, "soldier.hitcount"), ifield_of(s, "soldier.bulletcount"));
  t += fmt("damage :%08d friend :%08d play   :%08d contin :%08d \n", ifield_of(s, "soldier.damagecount"),
           ifield_of(s, "soldier.friends"), ifield_of(s, "soldier.playcount"), ifield_of(s, "soldier.continue"));
  t += fmt("Ktank  :%08d Kheli  :%08d Khum   :%08d Kvehic :%08d \n", ifield_of(s, "soldier.killtanks"),
           ifield_of(s, "soldier.killhelis"), ifield_of(s, "soldier.killhumans"), ifield_of(s, "soldier.killvehicles"));
  t += "weapon :" + digits_of(s, "soldier.weapon", 40, 10) + "\n";
  t += "medal  :" + digits_of(s, "soldier.medal", 32, 8) + ' ' + digits_of(s, "soldier.l_medal", 8, 8) + "\n";
  t += "ID " + digits_of(s, "soldier.card_id", 16, 16);
  return t;
}

// Draws nothing when the slot has no cache.
void dev_card_dump(int s, int column, int row) {
  if (const card_cache *c = cardcache_get(s)) dev_card_dump_image(c->image, column, row);
}

// The image must hold the header, two CRC bytes and the full data block, in that order; no length
// is passed or checked.
void dev_card_dump_image(const uint8_t *img, int column, int row) {
  std::string t = "Header : ";
  for (int i = 0; i < kCardHeaderSize; i++) t += fmt(" %2.2x", img[i]);
  t += "\nCRC : ";
  for (int i = 0; i < 2; i++) t += fmt(" %2.2x", img[kCardHeaderSize + i]);
  t += "\n";
  const uint8_t *data = img + kCardHeaderSize + 2;
  for (int i = 0; i < kCardDataSize; i++) {
    if (i % 16 == 0) {
      // When a new row starts, the 16 bytes of the row before it are repeated as text, with a dot
      // for anything outside printable ASCII.
      if (i) {
        t += "   ";
        for (int k = i - 16; k < i; k++) t += static_cast<char>(data[k] >= 32 && data[k] <= 126 ? data[k] : '.');
        t += "\n";
      }
      t += fmt("%2.2x:", i);
    }
    t += fmt(" %2.2x", data[i]);
  }
  t += "\n";
  const uint8_t h0 = img[0], h1 = img[1], h2 = img[2], h3 = img[3];
  // The flags are printed from bit 7 downwards: a first byte of 0xA0 shows IDuse 1, data area use
  // 0 and data exist 1.
  t += fmt("IDuse         %d Data area use %d Data exist    %d \n", h0 >> 7 & 1, h0 >> 6 & 1, h0 >> 5 & 1);
  t += fmt("Exhibition    %d every true    %d Death         %d \n", h0 >> 4 & 1, h0 >> 3 & 1, h0 >> 2 & 1);
  // The area bits cross a byte boundary: the lowest bit of the first byte, then the top two of the
  // second.
  t += fmt("Location fix  %d area          %d %d %d \n", h0 >> 1 & 1, h0 & 1, h1 >> 7 & 1, h1 >> 6 & 1);
  // Three 6-bit characters, each stored minus 32, are packed across the bytes, with the version in
  // the last four bits. Bytes 0x21, 0x8A and 0x31 give ABC and version 1; the third character
  // joins the low 2 bits of 0x8A with the high 4 of 0x31.
  t += fmt("GCODE %c%c%c VER   %d \n", (h1 & 0x3F) + 32, h2 / 4 + 32, ((h2 & 3) * 16 + h3 / 16) + 32, h3 & 0x0F);
  cell_lines(column, row, kTmWhite, t);
}

// Only the entry is reset, so the active slot and menu cursor survive leaving the page.
void dev_cardtest_init() { g_ct.entry = kMenu; }

int32_t dev_cardtest_run() {
  cardtest_state &c = g_ct;
  tm_cell(1, 7, kTmWhite, "ACTIVE SLOT %d (P2START OR SPACE = CHANGE SLOT)", c.active_slot);
  // The slot can change only on the menu, so a running entry keeps the same slot throughout.
  if (c.entry == kMenu && (tm_in().switch_pressed(2) || tm_in().key_pressed(kVkSpace)))
    c.active_slot = c.active_slot >= 3 ? 0 : c.active_slot + 1;
  // Until the bus is up, neither the unit status nor the menu is reached, so no entry can start.
  if (!bus_is_started()) {
    tm_cell(2, 23, kTmWhite, "initializing external io board...");
    return 0;
  }
  for (int i = 0; i < 4; i++)
    tm_cell(1, 23 + i, kTmWhite, "SLOT %d : e %d i %d r %d e %d", i, cardrw_unit_ready(i), cardrw_card_held(i),
            cardrw_card_waiting(i), cardrw_card_taken(i));
  if (c.entry == kMenu) {
    c.entry_step = 0;
    for (int i = 0; i < kEntries; i++)
      tm_cell(1, 9 + i, i == c.menu_cursor ? kTmRed : kTmWhite, "%s", kEntriesTable[i].caption);
    if (tm_execute()) {
      c.entry = static_cast<uint8_t>(c.menu_cursor);
      const cardtest_entry &e = kEntriesTable[c.entry];
      if (!e.init) return 1;
      e.init();
    } else if (tm_next_item()) {
      c.menu_cursor = c.menu_cursor >= kEntries - 1 ? 0 : c.menu_cursor + 1;
    } else if (tm_prev_item()) {
      c.menu_cursor = c.menu_cursor <= 0 ? kEntries - 1 : c.menu_cursor - 1;
    }
    return 0;
  }
  // An index past the table falls back to the EXIT row, whose null run returns to the menu.
  const cardtest_entry &e = kEntriesTable[c.entry < kEntries ? c.entry : kMenu];
  if (!e.run || e.run()) c.entry = kMenu;
  return 0;
}

void dev_cardtest_reset_for_tests() { g_ct = cardtest_state{}; }
