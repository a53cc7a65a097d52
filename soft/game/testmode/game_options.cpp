// GAME OPTIONS: the 59-byte game_options record, its 24 items, the developer tuning values behind
// the TEST hold, and the shop-name entry as a sub-machine.
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "net/requests.h"
#include "stage/stage_table.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Edits the game options record on a scratch copy, so changes stay apart from the saved record
// until the player picks SAVE AND EXIT. The init fills three copies: factory defaults, which
// decide value colours and feed FACTORY SETTINGS; the saved record, which EXIT compares against;
// and the edited one the handlers write. Each frame game_options_run draws the list, moves the
// cursor unless an item is busy, then runs the item handler through the shared editor described by
// kEditor. Holding TEST flips the develop flag, which lists the tuning rows, and SHOP NAME hands
// the screen to its own entry steps.
struct game_options_screen {
  test_editor_state st;
  int32_t entry_open;
  int32_t entry_step;
  uint8_t default_copy[kCfgGameOptionsSize], saved_copy[kCfgGameOptionsSize], edited_copy[kCfgGameOptionsSize];
  int32_t test_hold, test_latch;
  // Frames that value down and value up have been held, shared by the nine tuning rows for
  // auto-repeat.
  int32_t down_hold, up_hold;
};
game_options_screen g_go;

// One bit per kind of item: value() picks the text to draw by it, and shown() filters on
// kGoDeveloper. They share a word with the kTi flags, so the two sets must not overlap.
enum : uint32_t {
  kGoDeveloper = 0x8,
  kGoDifficulty = 0x10,
  kGoArea = 0x20,
  kGoShowShop = 0x40,
  kGoShopName = 0x80,
  kGoContinuation = 0x100,
  kGoPeriod = 0x200,
  kGoScore = 0x400,
  kGoEvent = 0x800,
  kGoLanguage = 0x1000,
};
constexpr uint32_t kJandA = kTiOnlyInRegions | kTiRegionJ | kTiRegionA;
constexpr uint32_t kEandU = kTiOnlyInRegions | kTiRegionE | kTiRegionU;
constexpr int kPeriods[6] = {5, 10, 15, 20, 25, 30};

uint8_t &ed(int k) { return g_go.edited_copy[k]; }

int32_t step_difficulty(int32_t) { tm_step_byte(&ed(kOptDifficulty), 0, 7); return 0; }
int32_t step_area(int32_t) { tm_step_byte(&ed(kOptSettingArea), 0, 49); return 0; }
int32_t step_event(int32_t) { tm_step_byte(&ed(kOptEventMode), 0, 12); return 0; }
int32_t step_language(int32_t) { tm_step_byte(&ed(kOptLanguage), 0, 4); return 0; }
// The record keeps both the index and the seconds. The seconds are rewritten on every call, not
// just after a key, so they follow the index: index 3 gives 20. The modulo keeps the lookup inside
// the table.
int32_t step_period(int32_t) {
  tm_step_byte(&ed(kOptContinueIndex), 0, 5);
  ed(kOptContinueSeconds) = static_cast<uint8_t>(kPeriods[ed(kOptContinueIndex) % 6]);
  return 0;
}
// Any non-zero byte counts as on, so 0 becomes 1 while both 1 and 7 become 0.
void toggle(int k) {
  if (tm_value_down() || tm_execute()) ed(k) = ed(k) == 0 ? 1 : 0;
}
int32_t toggle_continuation(int32_t) { toggle(kOptContinuation); return 0; }
int32_t toggle_score(int32_t) { toggle(kOptEnableScore); return 0; }
int32_t toggle_show_shop(int32_t) {
  // A stored byte above 1 is replaced by the factory value before the toggle, even when no key is
  // pressed.
  if (ed(kOptShowShopName) > 1) ed(kOptShowShopName) = g_go.default_copy[kOptShowShopName];
  toggle(kOptShowShopName);
  return 0;
}

// Opens on execute and starts the entry on the next call. Once the entry reports done, two more
// calls pass before entry_open clears, and busy drops on the call after that. While busy is 1,
// game_options_run leaves the cursor and the TEST hold alone.
int32_t shop_name(int32_t) {
  test_editor_state &s = g_go.st;
  if (!g_go.entry_open) {
    s.busy = 0;
    if (tm_execute()) {
      g_go.entry_open = 1;
      g_go.entry_step = 0;
    }
    return 0;
  }
  s.busy = 1;
  switch (g_go.entry_step) {
    case 0:
      // The entry works on the edited record, so the name is part of what EXIT compares with the
      // saved one.
      shopname_entry_start(g_go.edited_copy);
      g_go.entry_step = 1;
      [[fallthrough]];
    case 1:
      if (shopname_entry_step()) g_go.entry_step = 2;
      break;
    case 2:
      g_go.entry_step = 3;
      break;
    default:
      g_go.entry_step = 0;
      g_go.entry_open = 0;
      break;
  }
  return 0;
}

// Steps one tuning byte, with param as its offset from kOptDevelopValues. Values wrap within
// 0..200: down from 0 gives 200, up from 200 gives 0, and a stored 230 goes to 200 or 0.
int32_t develop_value(int32_t param) {
  if (param < 0 || param > 8) return 0;
  uint8_t &v = ed(kOptDevelopValues + param);
  // Auto-repeat: a step on the first held frame, none on frames 2 to 29, then one every frame from
  // the 30th.
  auto due = [](int32_t c) { return c == 1 || c >= 30; };
  if (tm_value_down_held()) {
    ++g_go.down_hold;
    if (due(g_go.down_hold)) v = static_cast<uint8_t>(v == 0 || v > 200 ? 200 : v - 1);
  } else {
    g_go.down_hold = 0;
    if (tm_value_up_held()) {
      ++g_go.up_hold;
      if (due(g_go.up_hold)) v = static_cast<uint8_t>(v >= 200 ? 0 : v + 1);
    }
  }
  // Needed apart from the branch above, which looks at value up only while value down is released;
  // without it an old count could carry into the next press.
  if (!tm_value_up_held()) g_go.up_hold = 0;
  return 0;
}

int32_t test_data_save(int32_t) {
  test_editor_state &s = g_go.st;
  if (s.sub_state == 0) {
    if (tm_execute()) {
      s.busy = 1;
      s.sub_state = 1;
    }
    return 0;
  }
  if (s.sub_state == 1) {
    s.sub_state = 2;
    return 0;
  }
  s.busy = 0;
  return 1;
}

int32_t nothing(int32_t) { return 0; }
// Declared ahead because g_items points at these handlers, while their bodies need kEditor, which
// points at g_items.
int32_t factory(int32_t);
int32_t save_and_exit(int32_t);
int32_t exit_item(int32_t);

// For the tuning rows param is the byte offset, 0 to 8. The heading carries 9, outside the range
// value() prints, so it shows no number. The row count must match the 24 in kEditor.
test_item g_items[24] = {
    /*0*/ {kGoDifficulty, "DIFFICULTY", step_difficulty, 0, 0},
    /*1*/ {kJandA | kGoArea, "SETTING AREA", step_area, 0, 0},
    /*2*/ {kJandA | kGoShowShop, "DISPLAY SHOP NAME", toggle_show_shop, 0, 0},
    /*3*/ {kJandA | kGoShopName, "SHOP NAME", shop_name, 0, 0},
    /*4*/ {kGoContinuation, "CONTINUATION", toggle_continuation, 0, 0},
    /*5*/ {kGoPeriod, "CONTINUE PERIOD", step_period, 0, 0},
    /*6*/ {kGoScore, "ENABLE SCORE", toggle_score, 0, 0},
    /*7*/ {kGoEvent, "EVENT MODE", step_event, 0, 0},
    /*8*/ {kEandU | kGoLanguage, "LANGUAGE", step_language, 0, 0},
    /*9*/ {kTiHidden, "DEMO MODE ATTRACTION", nothing, 0, 0},
    /*10*/ {kGoDeveloper, "*** DEVELOP MODE ***", nothing, 9, 0},
    /*11*/ {kGoDeveloper, "BASE_LEVEL", develop_value, 0, 0},
    /*12*/ {kGoDeveloper, "LEVEL_UP", develop_value, 1, 0},
    /*13*/ {kGoDeveloper, "LEVEL_DOWN", develop_value, 2, 0},
    /*14*/ {kGoDeveloper, "ACCURATE", develop_value, 3, 0},
    /*15*/ {kGoDeveloper, "PLAYER_RATE", develop_value, 4, 0},
    /*16*/ {kGoDeveloper, "BOSS_LEVEL", develop_value, 5, 0},
    /*17*/ {kGoDeveloper, "BULLET_SPD", develop_value, 6, 0},
    /*18*/ {kGoDeveloper, "ATTACK", develop_value, 7, 0},
    /*19*/ {kGoDeveloper, "BLENBY", develop_value, 8, 0},
    /*20*/ {kGoDeveloper, "TEST DATA SAVE", test_data_save, 0, 0},
    /*21*/ {kTiGap, "FACTORY SETTINGS", factory, 0, 0},
    /*22*/ {0, "SAVE AND EXIT", save_and_exit, 0, 0},
    /*23*/ {0, "EXIT", exit_item, 0, 0},
};

// Tests the edited copy, so the developer rows come and go as soon as the TEST hold flips the
// flag, before any save.
bool shown(const test_item &it, int) { return !(it.flags & kGoDeveloper) || g_go.edited_copy[kOptDevelop] == 1; }

const test_editor kEditor = {&g_go.st,          g_items,           24, g_go.default_copy, g_go.saved_copy,
                             g_go.edited_copy, kCfgGameOptionsSize, kCfgGameOptions, "GAME OPTIONS", shown};

int32_t factory(int32_t) {
  if (tm_execute()) {
    // The develop flag survives the reset, so the list of rows does not change under the cursor;
    // the tuning values do go back to their defaults.
    const uint8_t develop = ed(kOptDevelop);
    std::memcpy(g_go.edited_copy, g_go.default_copy, kCfgGameOptionsSize);
    ed(kOptDevelop) = develop;
  }
  return 0;
}
int32_t save_and_exit(int32_t) { return tm_save_and_exit(kEditor); }
int32_t exit_item(int32_t) {
  // Compares the whole record, so a value changed and then set back counts as unchanged, while a
  // flipped develop flag counts as a change.
  return tm_exit(kEditor, std::memcmp(g_go.edited_copy, g_go.saved_copy, kCfgGameOptionsSize) != 0);
}

const char *on_off(int v) { return v == 0 ? "OFF" : v == 1 ? "ON" : "UNKNOWN"; }

// Draws an item's value by its kind bit; items without one, such as EXIT, get no text. Bytes
// beyond a table's range read UNKNOWN instead of indexing past it. Pixel x 296 is text column 37
// at 8 pixels a column, so both kinds of text line up.
void value(const test_item &it, int, int row) {
  const uint32_t f = it.flags;
  auto colour = [](int k) { return tm_value_colour(g_go.edited_copy[k] == g_go.default_copy[k]); };
  static const char *const kDifficulty[8] = {"1:EASIEST", "2:VERY EASY",   "3:EASY", "4:MIDIUM",
                                             "5:MIDIUM HARD", "6:HARD", "7:VERY HARD", "8:HARDEST"};
  static const char *const kLanguages[5] = {"ENGLISH", "GERMAN", "SPANISH", "FRENCH", "ITALIAN"};
  if (f & kGoDifficulty) {
    const int v = ed(kOptDifficulty);
    tm_cell(37, row, colour(kOptDifficulty), "%s", v < 8 ? kDifficulty[v] : "UNKNOWN");
  } else if (f & kGoArea) {
    const int v = ed(kOptSettingArea);
    if (v <= 49) tm_dx(296, 16 * row, colour(kOptSettingArea), 0, "%02d:%s", v, net_get_prefecture_name(v));
    else tm_dx(296, 16 * row, colour(kOptSettingArea), 0, "%s", "UNKNOWN");
  } else if (f & kGoShowShop) {
    tm_cell(37, row, colour(kOptShowShopName), "%s", on_off(ed(kOptShowShopName)));
  } else if (f & kGoShopName) {
    char name[kCfgShopNameMax + 1];
    std::memcpy(name, g_go.edited_copy + kOptShopName, kCfgShopNameMax);
    // The stored name may fill its field with no terminator, so the copy has one byte more.
    name[kCfgShopNameMax] = 0;
    if (name[0]) tm_dx(296, 16 * row, kTmRed, 0, "%s", name);
    else tm_dx(296, 16 * row, kTmGreen, 0, "%s", tm_sjis("未設定"));
  } else if (f & kGoContinuation) {
    tm_cell(37, row, colour(kOptContinuation), "%s", on_off(ed(kOptContinuation)));
  } else if (f & kGoPeriod) {
    tm_cell(37, row, colour(kOptContinueSeconds), "%d", ed(kOptContinueSeconds));
  } else if (f & kGoScore) {
    tm_cell(37, row, colour(kOptEnableScore), "%s", on_off(ed(kOptEnableScore)));
  } else if (f & kGoEvent) {
    const int v = ed(kOptEventMode);
    if (v == 0) tm_cell(37, row, colour(kOptEventMode), "OFF");
    else if (v <= 12) tm_cell(37, row, colour(kOptEventMode), "%s", stage_event_name(v));
    else tm_cell(37, row, colour(kOptEventMode), "UNKNOWN");
  } else if (f & kGoLanguage) {
    const int v = ed(kOptLanguage);
    tm_cell(37, row, colour(kOptLanguage), "%s", v < 5 ? kLanguages[v] : "UNKNOWN");
  } else if ((f & kGoDeveloper) && it.param >= 0 && it.param <= 8) {
    tm_cell(37, row, colour(kOptDevelopValues + it.param), "%d", ed(kOptDevelopValues + it.param));
  }
}

// Flips the flag once per hold: the latch blocks further flips until TEST is released, which also
// restarts the count.
void develop_switch() {
  if (!tm_in().test_down()) {
    g_go.test_hold = 0;
    g_go.test_latch = 0;
    return;
  }
  if (++g_go.test_hold >= kDevelopHoldFrames && !g_go.test_latch) {
    ed(kOptDevelop) = ed(kOptDevelop) == 1 ? 0 : 1;
    g_go.test_latch = 1;
  }
}
}  // namespace

void game_options_init() {
  std::memset(&g_go, 0, sizeof g_go);
  // The factory block starts at the sound options, so the offset of the game options is taken
  // relative to them.
  std::memcpy(g_go.default_copy, test_get_factory_options() + (kCfgGameOptions - kCfgSoundOptions), kCfgGameOptionsSize);
  std::memcpy(g_go.saved_copy, cfg_get_game_options(), kCfgGameOptionsSize);
  std::memcpy(g_go.edited_copy, g_go.saved_copy, kCfgGameOptionsSize);
  tm_trace("GAME OPTIONS difficulty %d area %d", g_go.saved_copy[kOptDifficulty], g_go.saved_copy[kOptSettingArea]);
}

int32_t game_options_run() {
  test_editor_state &s = g_go.st;
  // Drawing comes before input, so a change made by a handler shows on the next frame. The list is
  // left out on the first frame and while the shop-name entry is open.
  if (s.state > 0 && !g_go.entry_open) {
    tm_title("  GAME OPTIONS  ");
    tm_draw_items(kEditor, 7, value);
    test_draw_help(0, 11);
  }
  if (s.state == 0) tm_first_frame(kEditor);
  else if (s.state == 2) return 1;
  if (!s.busy) {
    tm_move_cursor(kEditor);
    develop_switch();
  }
  tm_run_handler(kEditor);
  return 0;
}

// The result rests on the setting area alone; no other option is checked here.
int32_t game_options_check() { return test_setting_area_ok(); }
