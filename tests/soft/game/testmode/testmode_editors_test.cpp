// The settings editors on the rig: each save changes only its record (and the section CRCs and
// save stamp) in both files; a failed write shows "SAVE FAILED"; the editors' own rules.
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/sound.h"
#include "platform/sound/sound_record.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
// One editor to drive: entry opens it, change makes a single edit, and the bytes from `from` up to
// but not including `from + size` are the ones the save may alter. section is the index in
// kCfgSection of the CRC that may change with them.
struct save_case {
  const char *name;
  int entry;
  std::function<void(TestModeRig &, tm_rig &)> change;
  int from, size;  // the record
  int section;
};

// Offset of a section's CRC within the saved file; the comparison below treats the CRC as two
// bytes from there.
uint32_t crc_at(int section) { return static_cast<uint32_t>(kCfgSection[section].crc); }

class Editors : public TestModeRig {
 public:
  // Takes two frames because a frame is drawn before its handler runs: the first acts on the
  // press, the second shows the result.
  void tap(const char *name) {
    rig.press(name);
    rig.step();
    rig.step();
  }
  // Needs an editor to be open, and returns once the menu is back, so the files can be read
  // straight after it.
  void save_and_exit() {
    ASSERT_TRUE(cursor_to("SAVE AND EXIT")) << rig.all_text();
    rig.press("P1S");
    until_menu();
  }
};

TEST_F(Editors, EachSaveChangesOnlyItsRecordInBothFiles) {
  const std::vector<save_case> cases = {
      {"game", kTeGameOptions, [](TestModeRig &, tm_rig &r) { r.press("P1T"); r.step(); r.step(); r.press("P1S"); r.step(); },
       kCfgGameOptions, kCfgGameOptionsSize, 3},
      {"coin", kTeCoinOptions, [](TestModeRig &, tm_rig &r) { r.press("P1T"); r.step(); r.step(); r.press("P1S"); r.step(); },
       kCfgCoinOptions, 12, 3},
      {"sound", kTeSoundOptions, [](TestModeRig &, tm_rig &r) { r.press("P1T"); r.step(); r.step(); r.press("P1S"); r.step(); },
       kCfgSoundOptions, 4, 3},
      {"clock", kTeClock, [](TestModeRig &, tm_rig &r) { r.press("P1T"); r.step(); r.step(); r.press("P1S"); r.step(); },
       kCfgClockOffset, 4, 2},
      {"ranking", kTeRankingData,
       [](TestModeRig &, tm_rig &r) { r.press("P1T"); r.step(); r.step(); r.press("P1S"); r.step(); }, kCfgRankingValid,
       276, 1},
      {"bookkeeping", kTeBookkeeping,
       [](TestModeRig &, tm_rig &r) { r.press("P1T"); r.step(); r.step(); r.press("P1S"); r.step(); }, kCfgBookkeeping,
       kCfgBookkeepingSize, 2},
  };
  for (const save_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set up again for each case, so that an earlier editor's save can't leak into this one's
    // baseline.
    setup('J', "good");
    // Writes both files before the snapshot, so the later differences come from the editor's save
    // and not from how the files were first laid down.
    ASSERT_EQ(cfg_save(), 1);
    const std::vector<uint8_t> before[2] = {file(0), file(1)};
    to_menu();
    open(c.entry);
    c.change(*this, rig);
    save_and_exit();
    // The direct cfg_save above must not show in this count: it is 1 for the editor's own save.
    EXPECT_EQ(saves_written(), 1);
    for (int n = 0; n < 2; ++n) {
      const std::vector<uint8_t> after = file(n);
      ASSERT_EQ(after.size(), before[n].size());
      int in_record = 0;
      for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[n][i]) continue;
        const int at = static_cast<int>(i);
        // The range is half open: the coin record, with size 12, covers from + 0 to from + 11, and
        // a change at from + 12 fails the test.
        const bool record = at >= c.from && at < c.from + c.size;
        const bool stamp = at >= kCfgSaveTime && at < kCfgSaveTime + 4;
        // Section 2's CRC is accepted in each case, as the save stamp is. A game options save
        // (section 3) may therefore touch two CRCs, a clock save (section 2) just one.
        const bool crc = (at >= static_cast<int>(crc_at(c.section)) && at < static_cast<int>(crc_at(c.section)) + 2) ||
                         (at >= static_cast<int>(crc_at(2)) && at < static_cast<int>(crc_at(2)) + 2);
        EXPECT_TRUE(record || stamp || crc) << "byte " << at << " changed";
        in_record += record;
      }
      // Without this, a save that dropped the edit and refreshed only the stamp and CRCs would
      // pass.
      EXPECT_GT(in_record, 0);
    }
  }
}

TEST_F(Editors, AFailedWriteShowsSaveFailed) {
  // Takes away the directory the save goes to, which is what makes the write fail.
  std::filesystem::remove_all(drive / "J42");
  to_menu();
  open(kTeCoinOptions);
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  rig.press("P1S");
  // A single frame: the failure text must already be drawn in the frame that takes the press, with
  // no "NOW SAVING" before it.
  rig.step();
  EXPECT_TRUE(rig.shows("SAVE FAILED")) << rig.all_text();
  EXPECT_EQ(rig.find("SAVE FAILED")->color, kTmRed);
  EXPECT_FALSE(rig.shows("NOW SAVING"));
  until_menu();
  EXPECT_EQ(saves_failed(), 1);
  EXPECT_EQ(saves_written(), 0);
}

TEST_F(Editors, ExitWithoutChangesClosesAtOnceWithChangesAsks) {
  to_menu();
  open(kTeCoinOptions);
  rig.press("P1S");  // EXIT under the cursor
  // With nothing edited, two frames must be enough to close: no question and no timed notice.
  rig.step();
  rig.step();
  EXPECT_EQ(test_get_menu_view().state, 3);
  open(kTeCoinOptions);
  tap("P1T");
  rig.press("P1S");  // FREE PLAY on
  rig.step();
  ASSERT_TRUE(cursor_to("EXIT"));
  rig.press("P1S");
  rig.step();
  EXPECT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?")) << rig.all_text();
  // Red marks the choice under the cursor. NO is the default, so the next P1S discards the edit
  // without any cursor move.
  EXPECT_EQ(rig.find("NO")->color, kTmRed);
  rig.step();
  rig.press("P1S");  // NO
  rig.step();
  EXPECT_TRUE(rig.shows("NO MODIFICATION"));
  // With the frame before, this makes 59 frames of the notice; until_menu then waits out whatever
  // is left.
  rig.steps(58);
  EXPECT_TRUE(rig.shows("NO MODIFICATION"));
  until_menu();
  // Free play was switched on only in the editor; after NO the live byte must still be 0.
  EXPECT_EQ(live(kCfgCoinOptions), 0);
  EXPECT_EQ(saves_written(), 0);
}

// ---- GAME OPTIONS ----

TEST_F(Editors, GameOptionItemsByRegion) {
  // area stands for the three shop items, which appear or vanish together, and language for the
  // one LANGUAGE item. K expects neither group.
  struct region_case {
    char region;
    bool area, language;
  };
  for (const region_case c : {region_case{'J', true, false}, {'A', true, false}, {'U', false, true}, {'E', false, true},
                              {'K', false, false}}) {
    SCOPED_TRACE(std::string(1, c.region));
    setup(c.region, "good");
    to_menu();
    open(kTeGameOptions);
    rig.step();
    EXPECT_EQ(rig.shows("SETTING AREA"), c.area);
    EXPECT_EQ(rig.shows("SHOP NAME"), c.area);
    EXPECT_EQ(rig.shows("DISPLAY SHOP NAME"), c.area);
    EXPECT_EQ(rig.shows("LANGUAGE"), c.language);
    EXPECT_FALSE(rig.shows("DEMO MODE ATTRACTION"));
    // Going round the list never stops on an item that is not drawn.
    for (int i = 0; i < 30; ++i) {
      tap("P1T");
      bool red = false;
      // Column 7 is looked at for the red caption of the selected item. A cursor resting on a
      // hidden item would leave no red cell there, and red would stay false.
      for (const tm_drawn &d : rig.drawn()) red |= d.kind == 'c' && d.x == 7 && d.color == kTmRed;
      EXPECT_TRUE(red) << rig.all_text();
    }
  }
}

TEST_F(Editors, HoldingTestFlipsTheDeveloperItemsOncePerHold) {
  to_menu();
  open(kTeGameOptions);
  // One frame short of the threshold, then run one frame past the release: the switch must not
  // flip.
  rig.hold("TEST", kDevelopHoldFrames - 1);
  rig.steps(kDevelopHoldFrames);
  EXPECT_FALSE(rig.shows("BASE_LEVEL"));
  rig.step();
  // Goes on holding after the flip. The items must still be up at the end, so the hold may not
  // flip them back.
  rig.hold("TEST", 400);
  rig.steps(402);
  EXPECT_TRUE(rig.shows("*** DEVELOP MODE ***")) << rig.all_text();
  EXPECT_TRUE(rig.shows("BLENBY"));
  EXPECT_TRUE(rig.shows("TEST DATA SAVE"));
  rig.hold("TEST", kDevelopHoldFrames);
  rig.steps(kDevelopHoldFrames + 2);
  EXPECT_FALSE(rig.shows("BASE_LEVEL"));
  // Only the switch changed: EXIT asks.
  rig.hold("TEST", kDevelopHoldFrames);
  // The third flip: off, on, off, on. The switch now differs from the value the screen opened
  // with; after an even number of flips it would match again.
  rig.steps(kDevelopHoldFrames + 2);
  ASSERT_TRUE(cursor_to("EXIT"));
  rig.press("P1S");
  rig.step();
  EXPECT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?"));
}

TEST_F(Editors, DeveloperValuesAutoRepeatAndWrap) {
  // Set before the screen opens, so that it starts with the developer items visible and BASE_LEVEL
  // at 100.
  cfg_get_block()->bytes[kCfgGameOptions + kOptDevelop] = 1;
  cfg_get_block()->bytes[kCfgGameOptions + kOptDevelopValues] = 100;
  to_menu();
  open(kTeGameOptions);
  ASSERT_TRUE(cursor_to("BASE_LEVEL"));
  const int row = rig.find("BASE_LEVEL")->y;
  // Column 37 holds the item's value; an absent cell gives an empty string, so the comparison
  // fails instead of reading through null.
  auto shown = [&] { return rig.find_cell(37, row) ? rig.find_cell(37, row)->text : std::string(); };
  std::vector<std::string> seen;
  // The value steps in frame 0, then again in frames 29, 30 and 31: one step for the press, then
  // one per frame once the repeat starts. That makes 100 + 4 = 104 when the hold ends.
  rig.hold("P1S", 32);
  for (int i = 0; i < 32; ++i) {
    rig.step();
    seen.push_back(shown());
  }
  // Drawn before the handler runs: frame k shows the value after k - 1 steps.
  EXPECT_EQ(seen[1], "101");
  EXPECT_EQ(seen[29], "101");
  EXPECT_EQ(seen[30], "102");
  EXPECT_EQ(seen[31], "103");
  // Down from 0 wraps to 200, and up from 200 to 0.
  rig.step();
  // 104 presses bring 104 down to 0 and the 105th wraps to 200. The second frame of each pass lets
  // the button go, so each press counts once and the repeat never starts.
  for (int i = 0; i < 105; ++i) {  // from 104
    rig.press("P2S");
    rig.step();
    rig.step();
  }
  EXPECT_EQ(shown(), "200");
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_EQ(shown(), "0");
}

TEST_F(Editors, GameOptionSteps) {
  cfg_get_block()->bytes[kCfgGameOptions + kOptContinueIndex] = 0;
  cfg_get_block()->bytes[kCfgGameOptions + kOptContinueSeconds] = 5;
  // 9 has no name in the difficulty list, so the screen shows UNKNOWN; the first step up must then
  // land on the first entry instead of counting on from 9.
  cfg_get_block()->bytes[kCfgGameOptions + kOptDifficulty] = 9;
  cfg_get_block()->bytes[kCfgGameOptions + kOptDevelop] = 1;
  to_menu();
  open(kTeGameOptions);
  rig.step();
  const int drow = rig.find("DIFFICULTY")->y;
  EXPECT_EQ(rig.find_cell(37, drow)->text, "UNKNOWN");
  tap("P1T");
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_EQ(rig.find_cell(37, drow)->text, "1:EASIEST");
  ASSERT_TRUE(cursor_to("CONTINUE PERIOD"));
  const int prow = rig.find("CONTINUE PERIOD")->y;
  EXPECT_EQ(rig.find_cell(37, prow)->text, "5");
  // The period starts at index 0, 5 seconds, so a step down wraps to 30 at the other end of the
  // list.
  rig.press("P2S");
  rig.step();
  rig.step();
  EXPECT_EQ(rig.find_cell(37, prow)->text, "30");
  EXPECT_EQ(rig.find_cell(37, prow)->color, kTmRed);
  ASSERT_TRUE(cursor_to("FACTORY SETTINGS"));
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_EQ(rig.find_cell(37, prow)->text, "20");
  EXPECT_EQ(rig.find_cell(37, prow)->color, kTmGreen);
  EXPECT_TRUE(rig.shows("BASE_LEVEL"));  // the developer switch is kept
}

// ---- COIN OPTIONS ----

TEST_F(Editors, CoinRatesStartCountsAndTheSecondSlot) {
  setup('A', "good");
  // With 16 credits to start, one step up wraps to 1.
  cfg_get_block()->bytes[kCfgCoinOptions + 8] = 16;
  to_menu();
  open(kTeCoinOptions);
  rig.step();
  EXPECT_FALSE(rig.shows("COIN SLOT2"));
  ASSERT_TRUE(cursor_to("COIN SLOT"));
  const int row = rig.find("COIN SLOT")->y;
  rig.press("P2S");
  rig.step();
  rig.step();
  EXPECT_EQ(rig.find_cell(37, row)->text, "16 COINS  1 CREDIT\n");
  ASSERT_TRUE(cursor_to("START"));
  const int srow = rig.find("START")->y;
  EXPECT_EQ(rig.find_cell(37, srow)->text, "16 CREDITS TO START\n");
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_EQ(rig.find_cell(37, srow)->text, " 1 CREDIT TO START\n");
  ASSERT_TRUE(cursor_to("CREDIT COIN STOCK"));
  rig.press("P1S");
  rig.step();
  EXPECT_FALSE(rig.shows("COIN SLOT2"));
  rig.step();
  EXPECT_TRUE(rig.shows("COIN SLOT2"));  // the frame after the change
  rig.press("P1S");
  rig.step();
  rig.step();
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  rig.press("P1S");
  until_menu();
  // The chosen rate is stored in three places that must agree: its index, 31, and the 16 coins and
  // 1 credit it stands for.
  EXPECT_EQ(live(kCfgCoinOptions + 2), 31);
  EXPECT_EQ(live(kCfgCoinOptions + 4), 16);
  EXPECT_EQ(live(kCfgCoinOptions + 6), 1);
  EXPECT_EQ(live(kCfgCoinOptions + 8), 1);
  // Region J has no stock item and so no second slot; free play leaves only its own value.
  setup('J', "good");
  cfg_get_block()->bytes[kCfgCoinOptions] = 1;
  to_menu();
  open(kTeCoinOptions);
  rig.step();
  EXPECT_FALSE(rig.shows("CREDIT COIN STOCK"));
  EXPECT_EQ(rig.find_cell(37, rig.find("FREE PLAY")->y)->text, "ON");
  // The START caption is still drawn, which the lookup of its row relies on; only the value in
  // column 37 is gone.
  EXPECT_EQ(rig.find_cell(37, rig.find("START")->y), nullptr);
}

// ---- CLOCK ----

uint32_t fixed_now() { return dk_utc_seconds(2027, 1, 3, 12); }

TEST_F(Editors, ClockCarriesWrapsAndSaves) {
  // A fixed time makes the expected digits exact. It is global, so the test clears it at the end
  // to keep it from later tests.
  clock_inject_now(fixed_now);
  setup('J', "clock-unset");
  uint8_t *c = cfg_get_block()->bytes + kCfgClockOffset;
  test_set_reboot_needed(1);
  to_menu();
  open(kTeClock);
  rig.step();
  EXPECT_TRUE(rig.shows("   CLOCK NOT SET"));
  EXPECT_EQ(rig.find_cell(33, 5)->text, "21");  // 12:00 UTC + 9
  c[3] = 59;  // not seen by the open screen: it edits its copy
  tap("P1T");  // hours
  // 24 steps are a full day, so the hour must come back to 21.
  for (int i = 0; i < 24; ++i) {
    rig.press("P1S");
    rig.step();
    rig.step();
  }
  EXPECT_EQ(rig.find_cell(33, 5)->text, "21");
  tap("P1T");
  tap("P1T");  // seconds
  // One second down from 21:00:00 borrows through both fields and gives 20:59:59. Columns 33, 36
  // and 39 hold hours, minutes and seconds.
  rig.press("P2S");
  rig.step();
  rig.step();
  EXPECT_EQ(rig.find_cell(39, 5)->text, "59");
  EXPECT_EQ(rig.find_cell(36, 5)->text, "59");  // the minutes went down with the carry
  EXPECT_EQ(rig.find_cell(33, 5)->text, "20");
  // EXIT: "NOT SET" for two seconds and nothing written.
  ASSERT_TRUE(cursor_to("EXIT"));
  rig.press("P1S");
  rig.step();
  EXPECT_TRUE(rig.shows("NOT SET"));
  rig.steps(59);
  EXPECT_TRUE(rig.shows("NOT SET"));
  until_menu();
  // c[0] is the flag that the clock has been set and c[1] the hour offset; leaving by EXIT must
  // alter neither.
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 9);
  EXPECT_EQ(saves_written(), 0);
  // SAVE AND EXIT without a change still sets the clock.
  open(kTeClock);
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  rig.press("P1S");
  rig.step();
  EXPECT_TRUE(rig.shows("NOW SAVING"));
  until_menu();
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[1], 9);
  EXPECT_EQ(saves_written(), 1);
  clock_inject_now(nullptr);
}

// ---- SOUND OPTIONS on the recording sound library ----

int count_op(const std::vector<sound_call> &calls, const sound_call &c) {
  int n = 0;
  // Matches the whole record, so the call name and its arguments must all be equal to count.
  for (const sound_call &x : calls) n += x == c;
  return n;
}

TEST_F(Editors, SoundChecksAndTheVolumeHeardWhileEditing) {
  to_menu();
  open(kTeSoundOptions);
  ASSERT_TRUE(cursor_to("SOUND SCALE CHECK"));
  // Drops the calls made while the cursor was travelling, so the counts cover only the frames that
  // follow.
  sound_record_clear();
  rig.steps(241);
  std::vector<sound_call> calls = sound_record_take();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(count_op(calls, {"PlayAudioSub", 837 + k, 0, 0}), 1) << k;
  ASSERT_TRUE(cursor_to("SOUND PHASE CHECK"));
  sound_record_clear();
  rig.steps(121);
  calls = sound_record_take();
  EXPECT_EQ(count_op(calls, {"PlayBgm", 15, 0, 0}), 1);  // frame 0 came before: frame 120 starts again
  EXPECT_EQ(count_op(calls, {"PlayBgm", 16, 0, 0}), 1);
  // Cleared before the cursor moves this time: the music starts as the cursor arrives, and a later
  // clear would lose that call.
  sound_record_clear();
  ASSERT_TRUE(cursor_to("SOUND VOLUME"));
  rig.steps(3);
  calls = sound_record_take();
  EXPECT_EQ(count_op(calls, {"PlayBgm", 5, 0, 0}), 1);
  // The volume is sent again in each frame; at least 3, since frames spent in cursor_to may add
  // more.
  EXPECT_GE(count_op(calls, {"SetMasterVolume", 20, 0, 0}), 3);
  rig.press("P1S");
  rig.step();
  rig.step();
  calls = sound_record_take();
  // Exactly two calls for two frames: the new volume is already heard in the frame that takes the
  // press.
  EXPECT_EQ(count_op(calls, {"SetMasterVolume", 21, 0, 0}), 2);
  tap("P1T");  // moving away stops the music
  calls = sound_record_take();
  EXPECT_EQ(count_op(calls, {"PlayBgm", 0, 0, 0}), 1);
  // EXIT, NO: the saved volume is heard again.
  ASSERT_TRUE(cursor_to("EXIT"));
  rig.press("P1S");
  rig.step();
  rig.step();
  // The cursor starts on NO, so this second press throws away the change from 20 to 21.
  rig.press("P1S");
  rig.step();
  until_menu();
  calls = sound_record_take();
  ASSERT_FALSE(calls.empty());
  // Only the last call matters, since 21 may have been sent again while the question was up.
  EXPECT_EQ(calls.back(), (sound_call{"SetMasterVolume", 20, 0, 0}));
}
}  // namespace
