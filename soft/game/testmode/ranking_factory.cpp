// RANKING DATA (the local top-20 section, its RECORD SAVING switch and the factory ranking) and
// ALL FACTORY SETTINGS (the options section back to factory values, gun data kept).
#include <cstring>

#include "core/settings.h"
#include "game/hud.h"
#include "game/namein_labels.h"
#include "game/ranking_default.h"
#include "gfx/text.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Runs two test mode screens, each prepared by an init call and then stepped once per frame by a
// run function that returns non-zero when it is finished. The ranking screen draws from an edited
// copy of its settings section and leaves cursor movement, factory values, saving and leaving to
// the shared editor code, which reaches the copies through kEditor. The factory reset screen is a
// small state machine of its own: two questions, then either a cancel message or one write of the
// whole options section. Neither init may be skipped on a new visit, because the state stays in
// file-level records.
constexpr int kRankSize = 276;
// All three copies have the layout of the settings section that starts at kCfgRankingValid: byte 0
// is the RECORD SAVING switch and the ranking rows start at byte 4. Drawing reads edited_copy, so
// a change shows before it is saved.
struct ranking_screen {
  test_editor_state st;
  uint8_t default_copy[kRankSize], saved_copy[kRankSize], edited_copy[kRankSize];
};
ranking_screen g_rk;

int32_t record_saving(int32_t) {
  // Only the exact value 1 counts as on, so a stored 7 turns into 1 at the first press and into 0
  // at the next.
  if (tm_execute() || tm_value_down()) g_rk.edited_copy[0] = g_rk.edited_copy[0] == 1 ? 0 : 1;
  return 0;
}
int32_t factory(int32_t);
int32_t save_and_exit(int32_t);
int32_t exit_item(int32_t);
test_item g_items[4] = {
    /*0*/ {0, "RECORD SAVING", record_saving, 0, 0},
    /*1*/ {0, "FACTORY SETTINGS", factory, 0, 0},
    /*2*/ {0, "SAVE AND EXIT", save_and_exit, 0, 0},
    /*3*/ {0, "EXIT", exit_item, 0, 0},
};
// The item table needs the handlers' addresses and the handlers need this editor, which is why
// they are declared above and defined below it. The size and offset here must match the copies
// made in ranking_data_init.
const test_editor kEditor = {&g_rk.st,         g_items,   4,         g_rk.default_copy, g_rk.saved_copy,
                             g_rk.edited_copy, kRankSize, kCfgRankingValid, "RANKING DATA", nullptr};
int32_t factory(int32_t) { return tm_factory_settings(kEditor); }
int32_t save_and_exit(int32_t) { return tm_save_and_exit(kEditor); }
// The byte compare tells tm_exit whether anything differs from the saved section; switching RECORD
// SAVING from 1 to 0 and back to 1 counts as no change.
int32_t exit_item(int32_t) { return tm_exit(kEditor, std::memcmp(g_rk.edited_copy, g_rk.saved_copy, kRankSize) != 0); }

void draw_table() {
  const bool ja = hud_lang_is_japanese() != 0;
  const int base0 = ja ? 210 : 242;
  static const char *const kSuffix[4] = {"ST", "ND", "RD", "TH"};
  for (int r = 1; r <= 20; ++r) {
    // Ranks 11 to 20 form a second column 320 pixels to the right, and y restarts there. Rank 13
    // in the Latin layout gives base 242 + 320 = 562 and y = 60 + 20 * 2 = 100.
    const int base = base0 + (r > 10 ? 320 : 0);
    const int y = 60 + 20 * ((r - 1) % 10);
    const uint8_t *row = g_rk.edited_copy + 4 + kRankingRowSize * (r - 1);
    const ranking_row rr = ranking_row_fetch(row);
    // Every rank from 4 on takes the last suffix, which also gives 11TH, 12TH and 13TH correctly;
    // a table longer than 20 would need another rule for 21.
    tm_at(1, text_align_vcentre, kTmWhite, ja ? base - 180 : base - 212, y, "%2d%s", r, kSuffix[r < 4 ? r - 1 : 3]);
    // strcat has no bound of its own: the size allows five labels of two bytes, leaving 16 bytes
    // for the team suffix and the terminator.
    char name[5 * 2 + 16] = {};
    for (int k = 0; k < 5; ++k) {
      const int code = rr.name[k];
      // 255 ends a short name. A code beyond the current language's label set ends it too, so the
      // label lookup is not given an index out of its range.
      if (code == 255 || code >= (ja ? kNameinKanaCodes : kNameinLatinCodes)) break;
      std::strcat(name, ja ? namein_kana_label(code) : namein_latin_label(code));
    }
    std::strcat(name, ja ? tm_sjis("チーム") : " TEAM");
    const uint32_t c = rr.factory ? kTmGreen : kTmRed;
    tm_at(2, text_align_vcentre | (ja ? 6u : 0u), c, ja ? base - 140 : base - 172, y, "%s", name);
    tm_at(1, text_align_vcentre, c, base, y, "%8u", rr.score);
  }
}
}  // namespace

void ranking_data_init() {
  std::memset(&g_rk, 0, sizeof g_rk);
  std::memcpy(g_rk.default_copy, test_get_factory_block()->bytes + kCfgRankingValid, kRankSize);
  std::memcpy(g_rk.saved_copy, cfg_get_block()->bytes + kCfgRankingValid, kRankSize);
  std::memcpy(g_rk.edited_copy, g_rk.saved_copy, kRankSize);
}

int32_t ranking_data_run() {
  test_editor_state &s = g_rk.st;
  if (s.state > 0) {
    tm_at(1, text_align_hcentre | text_align_vcentre, kTmWhite, 320, 30, "RANKING DATA");
    draw_table();
    const int v = g_rk.edited_copy[0];
    if (v == 1) tm_at(1, text_align_vcentre, kTmGreen, 210, 280, "YES");
    else tm_at(1, text_align_vcentre, kTmRed, 210, 280, "NO");
    for (int i = 0; i < 4; ++i)
      tm_at(1, text_align_vcentre, i == s.cursor ? kTmRed : kTmWhite, 30, 280 + 20 * i, "%s", g_items[i].caption);
    test_draw_help(0, 10);
  }
  // The first call draws nothing and puts the cursor on item 3, EXIT. It then goes on to the
  // cursor and handler calls below in the same frame.
  if (s.state == 0) {
    s.cursor = 3;
    s.state = 1;
  } else if (s.state == 2) {
    return 1;
  }
  if (!s.busy) tm_move_cursor(kEditor);
  tm_run_handler(kEditor);
  return 0;
}

// ---- ALL FACTORY SETTINGS ----

namespace {
constexpr int kOptionsSize = 448;
// Offsets inside the copies are relative to kCfgSoundOptions, the start of the options section,
// and not to the settings block.
constexpr int kKeepFrom = kCfgGunFrequency - kCfgSoundOptions;  // 4104..4191: gun data
constexpr int kKeepSize = 88;
constexpr int kNetFrom = kCfgNetworkOptions - kCfgSoundOptions;
enum factory_state : int16_t {
  kFsFirst = 0,   // "DO YOU WANT ALL FACTORY SETTINGS?"
  kFsSecond = 1,  // "SURE?"
  kFsCancel = 2,  // "NO MODIFICATION" for 60 frames, then back to the menu
  kFsReset = 3,   // write, "NOW SAVING", then "CHECK ALL ITEMS" until execute restarts the test mode
};
struct factory_screen {
  int16_t state, previous_state, busy, saved, choice;
  int32_t frames, done;
  int32_t save_result;
  uint8_t default_copy[kOptionsSize], saved_copy[kOptionsSize], edited_copy[kOptionsSize];
};
factory_screen g_fs;

// The first question shows the live choice only while it is being asked; once it was answered with
// yes, the callers pass first_yes, since choice then belongs to the second question.
void questions(bool first_yes, bool second, int second_choice) {
  test_prompt_factory_settings(first_yes ? 1 : g_fs.state == kFsFirst ? g_fs.choice : 0);
  if (second) test_prompt_sure_factory(second_choice);
}

void reset_now() {
  uint8_t kept[kKeepSize];
  std::memcpy(kept, g_fs.edited_copy + kKeepFrom, kKeepSize);
  // The network information beyond the on/off byte stays as the online service left it.
  uint8_t net[kCfgNetworkOptionsSize];
  // Both kept ranges must be taken before the defaults overwrite edited_copy. The restore starts
  // at byte 1, so the on/off byte does go back to its factory value.
  std::memcpy(net, g_fs.edited_copy + kNetFrom, kCfgNetworkOptionsSize);
  std::memcpy(g_fs.edited_copy, g_fs.default_copy, kOptionsSize);
  std::memcpy(g_fs.edited_copy + kNetFrom + 1, net + 1, kCfgNetworkOptionsSize - 1);
  std::memcpy(g_fs.edited_copy + kKeepFrom, kept, kKeepSize);
  std::memcpy(cfg_get_block()->bytes + kCfgSoundOptions, g_fs.edited_copy, kOptionsSize);
  test_clear_online_booted();
  g_fs.save_result = tm_save_settings("ALL FACTORY SETTINGS");
  g_fs.saved = 1;
}
}  // namespace

void all_factory_init() {
  std::memset(&g_fs, 0, sizeof g_fs);
  std::memcpy(g_fs.default_copy, test_get_factory_options(), kOptionsSize);
  std::memcpy(g_fs.saved_copy, cfg_get_block()->bytes + kCfgSoundOptions, kOptionsSize);
  std::memcpy(g_fs.edited_copy, g_fs.saved_copy, kOptionsSize);
  g_fs.done = 0;
}

int32_t all_factory_run() {
  int32_t result = 0;
  switch (g_fs.state) {
    case kFsFirst:
      if (tm_yes_no_toggle()) g_fs.choice = static_cast<int16_t>(!g_fs.choice);
      if (tm_execute()) {
        const int yes = g_fs.choice;
        // Cleared so that the second question starts on NO and a repeated press cannot confirm the
        // reset.
        g_fs.choice = 0;
        g_fs.previous_state = g_fs.state;
        g_fs.state = yes ? kFsSecond : kFsCancel;
      }
      questions(false, g_fs.state == kFsSecond, 0);
      break;
    case kFsSecond:
      if (tm_yes_no_toggle()) g_fs.choice = static_cast<int16_t>(!g_fs.choice);
      if (tm_execute()) {
        g_fs.previous_state = g_fs.state;
        g_fs.state = g_fs.choice ? kFsReset : kFsCancel;
        g_fs.frames = 0;
      }
      questions(true, true, g_fs.state == kFsReset ? 1 : g_fs.choice);
      break;
    case kFsCancel:
      g_fs.busy = 1;
      // previous_state tells which question was refused, so the second prompt stays on screen
      // behind the message only if it had been asked.
      questions(g_fs.previous_state == kFsSecond, g_fs.previous_state == kFsSecond, 0);
      if (g_fs.frames < 60) {
        test_msg_no_modification();
        ++g_fs.frames;
        break;
      }
      g_fs.frames = 0;
      g_fs.busy = 0;
      result = 1;
      break;
    case kFsReset:
      g_fs.busy = 1;
      questions(true, true, 1);
      // frames is 0 on the first frame of this state only, which makes the write and the save
      // happen once. On leaving, frames returns to 0 while the state stays, so another run without
      // all_factory_init would reset and save again.
      if (g_fs.frames == 0) reset_now();
      if (g_fs.frames < 60) {
        if (g_fs.save_result) test_msg_now_saving();
        else test_msg_save_failed();
        ++g_fs.frames;
        break;
      }
      test_msg_check_all_items();
      // done is set at the end of the first frame that shows this message, so a press counts from
      // the following frame on. The -2 sets this ending apart from the 1 of a cancel.
      if (g_fs.done && tm_execute()) {
        g_fs.frames = 0;
        g_fs.busy = 0;
        result = -2;
      }
      g_fs.done = 1;
      break;
    default:
      result = 1;
      break;
  }
  tm_cell(40, 13, kTmWhite, "NOT CLEARED:");
  tm_cell(40, 14, kTmWhite, "  BOOKKEEPING DATA");
  tm_cell(40, 15, kTmWhite, "  RANKING DATA");
  tm_cell(40, 16, kTmWhite, "  CALIBRATION DATA");
  test_draw_help(0, g_fs.done ? 3 : 7);
  return result;
}
