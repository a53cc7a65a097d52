// The test-mode frame: entry and exit, the main menu with its 25 entries, their checks, the
// notices and warnings of an unset cabinet, the reboot-needed state and GAME MODE.
#include "testmode/test_mode.h"

#include <atomic>
#include <cstring>

#include "core/bookkeep.h"
#include "core/coin.h"
#include "core/file_table.h"
#include "core/frame_timing.h"
#include "core/machine.h"
#include "core/region.h"
#include "core/settings.h"
#include "testmode/dev_tools.h"
#include "core/sound.h"
#include "core/task.h"
#include "game/hud.h"
#include "gfx/model_table.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "io/card_ops.h"
#include "io/card_units.h"
#include "io/gunsensor.h"
#include "io/wcdio.h"
#include "testmode/test_mode_local.h"
#include "testmode/test_checks.h"

namespace {
// Runs the test mode as two nested state machines: test_mode_step enters, steps and leaves, while
// test_menu_step passes the clock and gun checks, then shows the menu or runs the opened screen.
// Each menu entry is a table row of functions, and its flags are the link between the parts:
// drawing the menu refreshes them from the row's check, and cursor moves and opening obey them.
// The reboot-needed value is worked out before drawing, because GAME MODE's check and the warnings
// depend on it. The menu record outlives a visit, so a later entry resumes from its state.
std::atomic<int> g_check_mode{0};
// 0 none, 1 needed for now, 2 held: the menu recalculates the value each frame unless it is 2.
std::atomic<int> g_reboot_needed{0};

// The menu record: zero at start-up and kept for the whole run.
enum menu_state : int32_t {
  kMenuClockCheck = 0,  // go to the gun check, or the clock notice when the clock is not set
  kMenuGunCheck = 1,    // go to the start cursor, or the gun notice when no gun is calibrated
  kMenuStartCursor = 2, // GAME MODE, or I/O CHECK while a reboot is needed; then the menu
  kMenuFrame = 3,       // the menu: checks, cursor, drawing, execute
  kMenuScreenOpen = 4,  // the cursor entry's screen runs
  kMenuClockNotice = 5, // "PLEASE SET THE CLOCK" until TEST
  kMenuGunNotice = 6,   // "PLEASE CALIBRATE GUN." until TEST
};
// drawn stays 0 until the first menu frame has ended; that frame only runs the checks, showing no
// entries and opening none. online_at_entry is the online option as test_mode_init found it.
struct test_menu_state {
  int32_t state;
  int32_t cursor;
  uint16_t blink;
  settings_block factory;
  int32_t drawn;
  int32_t online_at_entry;
};
test_menu_state g_menu;
// Set once the option differs from its value at entry and not cleared when it is put back; only
// test_reset_for_tests clears it.
int32_t g_online_changed = 0;
int32_t g_drain = 0;
bool g_font_open = false;

// Answers in the form of an entry check: 1 shows the entry, -1 hides it.
int32_t region_j_or_a() {
  const uint32_t r = test_region_mask();
  return (r == kTiRegionJ || r == kTiRegionA) ? 1 : -1;
}
void no_exit() {}
void no_init() {}

// Columns are flags, caption, init, run, exit and check. Flags 0 can be opened, 1 is hidden, 2 is
// shown but disabled. The cursor and the kTe constants index this table, so rows must keep their
// places.
test_screen g_screens[kTestEntries] = {
    /*0*/ {0, "I/O CHECK", io_check_init, io_check_run, io_check_exit, test_guns_calibrated},
    /*1*/ {0, "SCREEN CHECK", screen_check_init, screen_check_run, screen_check_exit, nullptr},
    /*2*/ {0, "COLOR CHECK", color_check_init, color_check_run, no_exit, nullptr},
    /*3*/ {0, "ROM CHECK", rom_check_init, rom_check_run, no_exit, nullptr},
    /*4*/ {0, "CARD R/W CHECK", card_check_init, card_check_run, no_exit, card_check_check},
    /*5*/ {0, "NETWORK OPTIONS", network_options_init, network_options_run, no_exit, network_options_check},
    /*6*/ {0, "SOUND OPTIONS", sound_options_init, sound_options_run, no_exit, nullptr},
    /*7*/ {0, "GAME OPTIONS", game_options_init, game_options_run, no_exit, game_options_check},
    /*8*/ {0, "COIN OPTIONS", coin_options_init, coin_options_run, no_exit, nullptr},
    /*9*/ {0, "RANKING DATA", ranking_data_init, ranking_data_run, no_exit, nullptr},
    /*10*/ {0, "BOOKKEEPING", bookkeeping_init, bookkeeping_run, no_exit, nullptr},
    /*11*/ {0, "CLOCK", clock_init, clock_run, no_exit, test_clock_is_set},
    /*12*/ {0, "ALL FACTORY SETTINGS", all_factory_init, all_factory_run, no_exit, nullptr},
    /*13*/ {0, "SYSTEM INFORMATION", system_info_init, system_info_run, no_exit, nullptr},
    /*14*/ {1, nullptr, no_init, dev_menu1_run, no_exit, nullptr},
    /*15*/ {1, nullptr, dev_menu2_init, dev_menu2_run, no_exit, nullptr},
    /*16*/ {1, nullptr, dev_menu3_init, dev_menu3_run, no_exit, nullptr},
    /*17*/ {1, nullptr, dev_menu4_init, dev_menu4_run, no_exit, nullptr},
    /*18*/ {1, nullptr, dev_menu5_init, dev_menu5_run, no_exit, nullptr},
    /*19*/ {1, nullptr, dev_menu6_init, dev_menu6_run, no_exit, nullptr},
    /*20*/ {1, nullptr, dev_menu7_init, dev_menu7_run, no_exit, nullptr},
    /*21*/ {1, "CHECKERS", no_init, test_checkers_run, no_exit, nullptr},
    /*22*/ {0, "SERIAL CHECK", serial_check_init, serial_check_run, serial_check_exit, test_check_mode_only},
    /*23*/ {0, "VIDEO BOARD CHECK", video_board_check_init, video_board_check_run, video_board_check_exit, test_check_mode_only},
    /*24*/ {0, "GAME MODE", game_mode_init, game_mode_run, game_mode_exit, game_mode_check},
};
static_assert(sizeof g_screens / sizeof g_screens[0] == kTestEntries);
bool g_table_ready = false;

// Captions of the developer entries, and their starting flags by build.
void prepare_table() {
  // Called from each way in, whichever comes first. Running the rest again would overwrite flags
  // that the checks have set since.
  if (g_table_ready) return;
  for (int i = 0; i < 7; ++i) g_screens[kTeDevMenu1 + i].caption = kDevMenuCaptions[i];
  // Flag 1 hides an entry, so the developer build gets 0.
  const uint8_t dev_flags = test_developer_build() ? 0 : 1;
  for (int i = kTeDevMenu1; i <= kTeCheckers; ++i) g_screens[i].flags = dev_flags;
  g_table_ready = true;
}

const test_screen &entry(int i) { return g_screens[i]; }

bool online_now() { return cfg_is_online_enabled() != 0; }

void test_check_online_option() {
  if ((online_now() ? 1 : 0) != g_menu.online_at_entry) g_online_changed = 1;
}

void move_menu_cursor() {
  int dir = 0;
  if (tm_next_item()) {
    g_menu.cursor = g_menu.cursor >= kTestEntries - 1 ? 0 : g_menu.cursor + 1;
    dir = 1;
  } else if (tm_prev_item()) {
    g_menu.cursor = g_menu.cursor <= 0 ? kTestEntries - 1 : g_menu.cursor - 1;
    dir = -1;
  }
  if (dir == 0) return;
  // Steps on in the same direction past hidden and disabled entries. With GAME MODE disabled and
  // 14 to 23 hidden, going back from 0 lands on 24 and ends on 13. The limit ends the loop if no
  // entry is open.
  for (int n = 0; n < 26 && g_screens[g_menu.cursor].flags != 0; ++n) {
    g_menu.cursor += dir;
    if (g_menu.cursor >= kTestEntries || g_menu.cursor < 0) g_menu.cursor = 0;
  }
}

// The warnings of an unset cabinet, English and Japanese (kept in UTF-8, made Shift-JIS at entry).
struct warning_text {
  const char *english, *japanese;
};
constexpr warning_text kWarnings[4] = {
    {"PLEASE SET THE CLOCK.\n\n", "時刻設定がされていません。\n「CLOCK」で設定してください。\n\n"},
    {"PLEASE CALIBRATE GUN,\n\n", "ガン照準設定が行われていません。\n「I/O CHECK」内の「GUN CHECK」で設定してください。\n\n"},
    {"PLEASE SET THE SETTING AREA.\n\n",
     "都道府県コードが設定されていません。\n「GAME OPTION」内の「SETTING AREA」で設定してください。\n\n"},
    {"TO APPLY MODIFYED SETTINGS, PLEASE REBOOT THE MACHINE.\n\n\n", "設定を有効にするには再起動が必要です。\n\n\n"},
};

void test_draw_warnings(int y) {
  const bool ja = hud_lang_is_japanese() != 0;
  // The order must match kWarnings, which is read with the same index. Only warnings that are
  // shown take up 40 pixels.
  const bool on[4] = {!test_clock_is_set(), !test_guns_calibrated(), !test_setting_area_ok(), g_online_changed != 0};
  for (int i = 0; i < 4; ++i) {
    if (!on[i]) continue;
    tm_dx(172, y, kTmRed, 0, "%s", ja ? tm_sjis(kWarnings[i].japanese) : kWarnings[i].english);
    y += 40;
  }
}

// Also refreshes the entries' flags, so it must run even while drawn is 0 and nothing is put on
// the screen.
void test_draw_menu() {
  if (g_menu.drawn) tm_cell(31, 1, kTmWhite, "   MAIN MENU    ");
  int row = 3;
  const bool reboot = test_get_reboot_needed() != 0;
  for (int i = 0; i < kTestEntries; ++i) {
    test_screen &s = g_screens[i];
    if (s.flags & 1) continue;
    const int32_t r = s.check ? s.check() : 1;
    // Hidden for good: with flag 1 set, later frames skip the entry before its check, until
    // test_reset_for_tests clears the flags.
    if (r < 0 && r != -2) {
      s.flags = 1;
      continue;
    }
    // -2 disables the entry and a later positive result enables it again. 0 leaves the flags alone
    // and only makes the entry blink, as I/O CHECK does while no gun is calibrated.
    if (r == -2) s.flags = 2;
    else if (r > 0 && s.flags == 2) s.flags = 0;
    if (i == kTeGameMode) ++row;
    if (g_menu.drawn) {
      // The counter gains 2 a frame, so bit 0x20 changes every 16 frames: 16 with the arrows, 16
      // without.
      const bool blink = r == 0 && !(g_menu.blink & 0x20);
      // Grey comes before the cursor's red, so GAME MODE stays grey while a reboot is needed.
      const uint32_t colour = (i == kTeGameMode && reboot) ? kTmGrey : i == g_menu.cursor ? kTmRed : kTmWhite;
      tm_cell(31, row, colour, blink ? "> %s <" : "  %s  ", s.caption);
    }
    ++row;
  }
  g_menu.blink = static_cast<uint16_t>(g_menu.blink + 2);
  // row now stands one past the last entry; rows are 16 pixels high and the 8 leaves a half-row
  // gap.
  if (reboot) test_draw_warnings(16 * row + 8);
}

void test_draw_version() {
  tm_cell(55, 2, kTmWhite, "VER.%c%c%c", machine_get_region_char(), machine_get_spec_char(), machine_get_revision_char());
}

// The notices: done on TEST (or Left Ctrl held in production check mode).
bool notice_done() {
  if (test_get_check_mode()) {
    test_draw_help(2, 13);
    return tm_in().test_pressed() || tm_in().async_key_down(kVkLControl);
  }
  test_draw_help(2, 12);
  return tm_in().test_pressed() != 0;
}
bool test_notice_clock() {
  tm_centred_big(136, kTmRed, "PLEASE SET THE CLOCK");
  tm_centred_big(172, kTmRed, "BEFORE OPERATION.");
  return notice_done();
}
bool test_notice_gun() {
  tm_centred_big(136, kTmRed, "PLEASE CALIBRATE GUN.");
  return notice_done();
}

void trace_menu(int32_t before_state, int32_t before_cursor) {
  if (before_state != g_menu.state || before_cursor != g_menu.cursor)
    tm_trace("menu state %d cursor %d", g_menu.state, g_menu.cursor);
}
}  // namespace

const char *const kDevMenuCaptions[7] = {"DEVELOPER MENU 1", "DEVELOPER MENU 2", "DEVELOPER MENU 3", "DEVELOPER MENU 4",
                                          "DEVELOPER MENU 5", "DEVELOPER MENU 6", "DEVELOPER MENU 7"};

// The first call both enters and runs a menu step. A nonzero menu result leaves the test mode and
// is passed on; calls after that return 1 without touching the menu.
int32_t test_mode_step(task_node *node) {
  if (node->step == 0) {
    test_mode_init();
    node->step = 1;
  }
  if (node->step != 1) return 1;
  const int32_t r = test_menu_step();
  if (r == 0) return 0;
  test_mode_exit();
  node->step = 2;
  return r;
}

void test_mode_init() {
  prepare_table();
  coin_reset_coins();
  snd_apply_settings();
  bookkeep_clear_players();
  // The screens reach this block through the test_get_factory functions, so it has to be filled
  // before one of them opens.
  cfg_fill_defaults(&g_menu.factory);
  gunsensor_queue_command(2);
  text_create_dxfont(8, 16, 2, 0, 0);
  g_font_open = true;
  text_set_font(0);
  // Later changes of the online option are measured against this value, so it must be taken before
  // the menu runs.
  g_menu.online_at_entry = online_now() ? 1 : 0;
  for (const warning_text &w : kWarnings) tm_sjis(w.japanese);
  sys_set_screen_gap(1);
  cardrw_clear_iduse_flags();
  cardrw_clear_death_flags();
  tm_trace("enter state %d cursor %d", g_menu.state, g_menu.cursor);
  tm_trace("entered at frame %u", frame_get_count());
}

void test_mode_exit() {
  cardrw_clear_iduse_flags();
  cardrw_clear_death_flags();
  // The flag keeps an exit without a matching entry from releasing a font that was not created.
  if (g_font_open) text_release_dxfont();
  g_font_open = false;
  tm_trace("leave");
}

int32_t test_menu_step() {
  prepare_table();
  const int32_t st0 = g_menu.state, cur0 = g_menu.cursor;
  int32_t result = 0;
  switch (g_menu.state) {
    case kMenuClockCheck:
      // The notice can be dismissed without setting the clock: it leads on to the gun check, not
      // back here. The gun notice passes on in the same way.
      g_menu.state = test_clock_is_set() ? kMenuGunCheck : kMenuClockNotice;
      break;
    case kMenuGunCheck:
      g_menu.state = test_guns_calibrated() ? kMenuStartCursor : kMenuGunNotice;
      break;
    case kMenuStartCursor:
      // While a reboot is needed GAME MODE cannot be opened, so the cursor starts on I/O CHECK.
      g_menu.cursor = test_get_reboot_needed() ? kTeIoCheck : kTeGameMode;
      g_menu.state = kMenuFrame;
      [[fallthrough]];
    case kMenuFrame: {
      test_check_online_option();
      // Below 2 the value follows the settings: it turns 1 while the set-up is incomplete or the
      // online option differs from entry, and returns to 0 once neither holds.
      if (test_get_reboot_needed() != 2) {
        const bool changed = (online_now() ? 1 : 0) != g_menu.online_at_entry;
        test_set_reboot_needed(test_setup_incomplete() || changed ? 1 : 0);
      }
      // The move uses the flags from the last drawing; the drawing then refreshes them before the
      // execute test, so an entry disabled in this frame does not open.
      move_menu_cursor();
      test_draw_menu();
      test_draw_version();
      test_draw_help(2, 1);
      // A disabled or hidden entry under the cursor does not open.
      if (g_menu.drawn && tm_execute() && g_screens[g_menu.cursor].flags == 0) {
        g_screens[g_menu.cursor].init();
        g_menu.state = kMenuScreenOpen;
        tm_trace("open %d %s", g_menu.cursor, g_screens[g_menu.cursor].caption);
      }
      g_menu.drawn = 1;
      break;
    }
    case kMenuScreenOpen: {
      const test_screen &s = entry(g_menu.cursor);
      // 0 keeps the screen open. A positive result goes back to the menu, as SYSTEM INFORMATION's
      // 1 does; a negative one ends the test mode, as GAME MODE's -1 does. -2 is passed on as it
      // is and other negatives become -1.
      const int32_t r = s.run();
      if (r == 0) break;
      s.exit();
      // Set even when the test mode ends, so the next visit starts in the menu without the
      // notices.
      g_menu.state = kMenuFrame;
      tm_trace("close %d result %d", g_menu.cursor, r);
      result = r > 0 ? 0 : r == -2 ? -2 : -1;
      break;
    }
    case kMenuClockNotice:
      if (test_notice_clock()) g_menu.state = kMenuGunCheck;
      break;
    case kMenuGunNotice:
      if (test_notice_gun()) g_menu.state = kMenuStartCursor;
      break;
    default:
      tm_trace("bad menu state %d", g_menu.state);
      // An unknown state is traced and sent back to the menu instead of stalling.
      g_menu.state = kMenuFrame;
      break;
  }
  trace_menu(st0, cur0);
  return result;
}

// ---- GAME MODE ----

void game_mode_init() { g_drain = 0; }
// Waits for the model queue to empty. The call that finds it empty still returns 0; the next one
// returns -1 and ends the test mode.
int32_t game_mode_run() {
  if (g_drain) return -1;
  if (mdl_is_queue_empty()) g_drain = 1;
  return 0;
}
void game_mode_exit() {
  file_close_all();
  wcdio_force_lamps(0);
  bookkeep_clear_players();
  cardrw_reset_all();
}
// -2 keeps GAME MODE on the menu but disabled; 1 lets test_draw_menu enable it again.
int32_t game_mode_check() { return test_get_reboot_needed() ? -2 : 1; }

// ---- checks and flags ----

void test_set_check_mode() { g_check_mode.store(1); }
int test_get_check_mode() { return g_check_mode.load(); }
void test_set_reboot_needed(int value) { g_reboot_needed.store(value); }
int test_get_reboot_needed() { return g_reboot_needed.load(); }
int test_clock_is_set() { return cfg_get_block()->bytes[kCfgClockOffset] != 0; }
// One of the low four bits is enough: a mask of 0x02 passes, 0x10 does not.
int test_guns_calibrated() { return (cfg_get_u16(cfg_get_block(), kCfgGunMask) & 0x0F) != 0; }
// The area is demanded only where region_j_or_a gives 1; elsewhere an unset area counts as fine.
int test_setting_area_ok() { return !(region_j_or_a() > 0 && cfg_get_setting_area() == 0); }
int test_setup_incomplete() { return !test_clock_is_set() || !test_guns_calibrated() || !test_setting_area_ok(); }
int test_check_mode_only() { return test_get_check_mode() ? 1 : -1; }
int32_t card_check_check() { return region_j_or_a(); }
int32_t network_options_check() { return region_j_or_a(); }

// The three getters point into one block inside the menu record, so a write through one is seen
// through the others.
settings_block *test_get_factory_block() { return &g_menu.factory; }
uint8_t *test_get_factory_options() { return g_menu.factory.bytes + kCfgSoundOptions; }
uint8_t *test_get_factory_sect3() { return g_menu.factory.bytes + kCfgClockOffset; }

// H and T count as A. An unknown letter gives an empty mask, which matches no region flag.
uint32_t test_region_mask() {
  switch (machine_get_region_char()) {
    case 'J': return kTiRegionJ;
    case 'A':
    case 'H':
    case 'T': return kTiRegionA;
    case 'U': return kTiRegionU;
    case 'E': return kTiRegionE;
    case 'K': return kTiRegionK;
    default: return 0;
  }
}
// 0 means the item has no such rule, 1 show, -1 hide. An item only for J gives -1 on a U machine,
// and on one with an unknown letter.
int test_item_only_in_region(uint32_t flags) {
  if (!(flags & kTiOnlyInRegions)) return 0;
  return (flags & test_region_mask()) ? 1 : -1;
}
// The signs are turned round here: a matching region gives -1, and an unknown letter gives 1.
int test_item_hidden_in_region(uint32_t flags) {
  if (!(flags & kTiHiddenInRegions)) return 0;
  return (flags & test_region_mask()) ? -1 : 1;
}

// Returns a copy. The table is prepared first, so the flags already fit the build even if the menu
// has not run.
test_menu_view test_get_menu_view() {
  prepare_table();
  test_menu_view v{};
  v.state = g_menu.state;
  v.cursor = g_menu.cursor;
  v.drawn = g_menu.drawn;
  v.online_at_entry = g_menu.online_at_entry;
  v.online_changed = g_online_changed;
  for (int i = 0; i < kTestEntries; ++i) v.flags[i] = g_screens[i].flags;
  return v;
}

void test_reset_for_tests() {
  g_check_mode.store(0);
  g_reboot_needed.store(0);
  test_clear_online_booted();
  std::memset(&g_menu, 0, sizeof g_menu);
  g_online_changed = 0;
  g_drain = 0;
  // Clears what the checks have set, hidden entries included. The ready mark must be dropped too,
  // so that the next prepare_table sets the developer entries' flags again.
  for (int i = 0; i < kTestEntries; ++i) g_screens[i].flags = 0;
  g_table_ready = false;
  tm_reset_links_for_tests();
}
