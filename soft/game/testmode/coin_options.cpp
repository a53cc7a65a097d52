// COIN OPTIONS: the 12-byte coin_options record, the 32-row rate table and free play.
#include <cstring>

#include "core/settings.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
constexpr int kCoinSize = 12;
// Offsets within the record. The slot 2 byte follows its slot 1 byte in each pair, so adding a
// slot number of 0 or 1 reaches the right one. Bytes 10 and 11 have no name here and travel
// unchanged with the copies.
enum coin_byte : int {
  kFreePlay = 0,
  kStock = 1,
  kRate1 = 2,
  kRate2 = 3,
  kCoins1 = 4,
  kCoins2 = 5,
  kCredits1 = 6,
  kCredits2 = 7,
  kToStart = 8,
  kToContinue = 9,
};
struct coin_rate {
  int32_t coins, credits;
};
// The record stores an index into this table, so reordering rows would change the meaning of saved
// settings. Index 8, for example, is 2 coins for 3 credits.
constexpr coin_rate coin_rate_table[32] = {
    {1, 1}, {1, 2}, {1, 3}, {1, 4},  {1, 5},  {1, 6},  {1, 7},  {2, 1},  {2, 3},  {2, 5},  {3, 1},
    {3, 2}, {3, 4}, {4, 1}, {4, 3},  {4, 5},  {5, 1},  {5, 2},  {6, 1},  {6, 5},  {7, 1},  {7, 2},
    {8, 1}, {8, 3}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
};

// Edits are made in edited_copy; saved_copy shows whether anything changed, and default_copy
// decides the value colours.
struct coin_screen {
  test_editor_state st;
  int32_t row;
  uint8_t default_copy[kCoinSize], saved_copy[kCoinSize], edited_copy[kCoinSize];
};
coin_screen g_co;

enum : uint32_t { kCoFree = 0x10, kCoStock = 0x20, kCoSlot1 = 0x40, kCoSlot2 = 0x80, kCoStart = 0x100, kCoCont = 0x200 };

uint8_t &ed(int k) { return g_co.edited_copy[k]; }

int32_t step01(int32_t k) {
  tm_step_byte(&ed(k), 0, 1);
  return 0;
}
// Steps the rate index, then refreshes the coin and credit bytes derived from it, on every call,
// pressed or not. For slot 1, index 8 puts 2 in byte 5 and 3 in byte 7.
int32_t step_rate(int32_t slot) {
  uint8_t &idx = ed(kRate1 + slot);
  tm_step_byte(&idx, 0, 31);
  // The mask keeps the lookup inside the 32 rows whatever the byte holds.
  ed(kCoins1 + slot) = static_cast<uint8_t>(coin_rate_table[idx & 31].coins);
  ed(kCredits1 + slot) = static_cast<uint8_t>(coin_rate_table[idx & 31].credits);
  return 0;
}
// Keeps the count in 1 to 16 with wrap-around: down from 1 gives 16, up from 16 gives 1. A stored
// 20 becomes 16 going down or 1 going up; without a press it is left alone.
int32_t step_count(int32_t k) {
  int v = ed(k);
  if (tm_value_down()) v = v <= 1 ? 16 : v > 16 ? 16 : v - 1;
  else if (tm_execute()) v = v >= 16 ? 1 : v + 1;
  ed(k) = static_cast<uint8_t>(v);
  return 0;
}
// Declared ahead because g_items needs these handlers, while their bodies need kEditor, which
// itself points to g_items.
int32_t factory(int32_t);
int32_t save_and_exit(int32_t);
int32_t exit_item(int32_t);

// The number after the handler is its argument: a record offset for step01 and step_count, but a
// slot number, 0 or 1, for step_rate.
test_item g_items[9] = {
    /*0*/ {kCoFree, "FREE PLAY", step01, kFreePlay, 0},
    /*1*/ {kTiHiddenInRegions | kTiRegionJ | kCoStock, "CREDIT COIN STOCK", step01, kStock, 0},
    /*2*/ {kCoSlot1, "COIN SLOT", step_rate, 0, 0},
    /*3*/ {kCoSlot2, "COIN SLOT2", step_rate, 1, 0},
    /*4*/ {kCoStart, "START", step_count, kToStart, 0},
    /*5*/ {kCoCont, "CONTINUATION", step_count, kToContinue, 0},
    /*6*/ {kTiGap, "FACTORY SETTINGS", factory, 0, 0},
    /*7*/ {0, "SAVE AND EXIT", save_and_exit, 0, 0},
    /*8*/ {0, "EXIT", exit_item, 0, 0},
};
// COIN SLOT2 appears when the stock byte is 1. Hiding the row does not alter its rate bytes.
bool shown(const test_item &it, int) { return !(it.flags & kCoSlot2) || g_co.edited_copy[kStock] == 1; }
const test_editor kEditor = {&g_co.st,         g_items,   9,         g_co.default_copy, g_co.saved_copy,
                             g_co.edited_copy, kCoinSize, kCfgCoinOptions, "COIN OPTIONS", shown};

int32_t factory(int32_t) { return tm_factory_settings(kEditor); }
int32_t save_and_exit(int32_t) { return tm_save_and_exit(kEditor); }
// Tells tm_exit whether the edited record differs from the saved one in any of its 12 bytes.
int32_t exit_item(int32_t) { return tm_exit(kEditor, std::memcmp(g_co.edited_copy, g_co.saved_copy, kCoinSize) != 0); }

const char *plural(int n, const char *one, const char *more) { return n == 1 ? one : more; }

// Draws the value column for one row, coloured by comparing the edited byte with the factory byte.
// For rates that is the index alone, not the derived coins and credits.
void value(const test_item &it, int, int row) {
  const uint32_t f = it.flags;
  auto colour = [](int k) { return tm_value_colour(g_co.edited_copy[k] == g_co.default_copy[k]); };
  if (f & kCoFree) {
    const int v = ed(kFreePlay);
    tm_cell(37, row, colour(kFreePlay), "%s", v == 0 ? "OFF" : v == 1 ? "ON" : "UNKNOWN");
    return;
  }
  // Must follow the FREE PLAY branch, or that row would lose its own ON.
  if (ed(kFreePlay) == 1) return;  // free play: captions only
  if (f & kCoStock) {
    const int v = ed(kStock);
    tm_cell(37, row, colour(kStock), "%s", v == 0 ? "INDEPENDENT" : v == 1 ? "COMMON" : "UNKNOWN");
  } else if (f & (kCoSlot1 | kCoSlot2)) {
    const int slot = (f & kCoSlot2) ? 1 : 0;
    const int idx = ed(kRate1 + slot);
    // An index beyond the table must be caught before the lookup below, which has no mask.
    if (idx > 31) {
      tm_cell(37, row, colour(kRate1 + slot), "UNKNOWN");
      return;
    }
    const coin_rate &r = coin_rate_table[idx];
    tm_cell(37, row, colour(kRate1 + slot), "%2d %-5s %2d %-5s\n", r.coins, plural(r.coins, "COIN", "COINS"), r.credits,
            plural(r.credits, "CREDIT", "CREDITS"));
  } else if (f & (kCoStart | kCoCont)) {
    const int k = (f & kCoStart) ? kToStart : kToContinue;
    const int n = ed(k);
    tm_cell(37, row, colour(k), (f & kCoStart) ? "%2d %-5s TO START\n" : "%2d %-5s TO CONTINUE\n", n,
            plural(n, "CREDIT", "CREDITS"));
  }
}
}  // namespace

void coin_options_init() {
  std::memset(&g_co, 0, sizeof g_co);
  // The factory options start at the sound options, so the coin offset is taken relative to them.
  std::memcpy(g_co.default_copy, test_get_factory_options() + (kCfgCoinOptions - kCfgSoundOptions), kCoinSize);
  std::memcpy(g_co.saved_copy, cfg_get_block()->bytes + kCfgCoinOptions, kCoinSize);
  std::memcpy(g_co.edited_copy, g_co.saved_copy, kCoinSize);
}

// Draws first, then handles input, so an edit shows on the following frame. State 0 prepares the
// editor through tm_first_frame, and state 2 returns 1 to end the screen.
int32_t coin_options_run() {
  test_editor_state &s = g_co.st;
  if (s.state > 0) {
    tm_title("  COIN OPTIONS  ");
    tm_draw_items(kEditor, 7, value);
    test_draw_help(0, 11);
  }
  if (s.state == 0) tm_first_frame(kEditor);
  else if (s.state == 2) return 1;
  if (!s.busy) tm_move_cursor(kEditor);
  g_co.row = g_items[s.cursor].row;
  tm_run_handler(kEditor);
  return 0;
}
