// RANKING DATA (layouts, colours, suffixes, RECORD SAVING, FACTORY + SAVE loading back good) and
// ALL FACTORY SETTINGS (what it resets, what it keeps, the restart).
#include "game/namein_labels.h"
#include "game/ranking_default.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
class RankingFactory : public TestModeRig {
 protected:
  // Two frames per press: the first takes the press in, and the second lets the page act on it and
  // redraw, so a check after tap() sees the result.
  void tap(const char *name) {
    rig.press(name);
    rig.step();
    rig.step();
  }
  // Points into the live settings block, so a write through it is a change to the settings in use.
  // The index counts from 0, so row(4) is the fifth place; the caller keeps it in range.
  uint8_t *row(int i) { return cfg_get_block()->bytes + kCfgRankingRows + kRankingRowSize * i; }
};

TEST_F(RankingFactory, TableLayoutsAndColours) {
  struct layout_case {
    char region;
    int base;
    std::string name;
  };
  const layout_case cases[] = {
      {'J', 210, std::string(namein_kana_label(54)) + namein_kana_label(34) + namein_kana_label(39)},
      {'U', 242, "OXEL TEAM"},
  };
  for (const layout_case &c : cases) {
    SCOPED_TRACE(std::string(1, c.region));
    setup(c.region, "good");
    // Byte 6 is 1 in a factory row. Clearing it is what turns rank 5 red below while the others
    // stay green.
    row(4)[6] = 0;  // a player's row
    to_menu();
    open(kTeRankingData);
    rig.step();
    for (int r = 1; r <= 20; ++r) {
      char score[16];
      // Factory scores fall by 10 a place, from 57300 to 57110 at rank 20. The padding to eight
      // characters matters because the same text is looked up.
      std::snprintf(score, sizeof score, "%8d", 57300 - 10 * (r - 1));
      const tm_drawn *d = rig.find(score);
      ASSERT_NE(d, nullptr) << score;
      // Two columns of ten: rank 10 sits at y 240, and rank 11 starts again at y 60, 320 to the
      // right.
      EXPECT_EQ(d->x, c.base + (r > 10 ? 320 : 0));
      EXPECT_EQ(d->y, 60 + 20 * ((r - 1) % 10));
      EXPECT_EQ(d->color, r == 5 ? kTmRed : kTmGreen) << r;
    }
    const char *suffix[] = {" 1ST", " 2ND", " 3RD", " 4TH", "11TH", "20TH"};
    for (const char *s : suffix) EXPECT_TRUE(rig.shows(s)) << s;
    const tm_drawn *first = rig.find(" 1ST");
    // Both layouts start the rank at x 30: 210 - 180 and 242 - 212.
    EXPECT_EQ(first->x, c.base - (c.region == 'J' ? 180 : 212));
    if (c.region == 'J') {
      // The kana name is picked out by how it is drawn, not by its text. The loop has no break, so
      // the last match is the one compared.
      const tm_drawn *n = nullptr;
      for (const tm_drawn &d : rig.drawn())
        if (d.kind == 't' && d.mode == 2 && d.x == 70) n = &d;
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->text.substr(0, c.name.size()), c.name);
      EXPECT_EQ(n->flags & 0xFFFF, 6u);
    } else {
      EXPECT_TRUE(rig.shows(c.name));
    }
    EXPECT_EQ(rig.find("YES")->color, kTmGreen);
  }
}

TEST_F(RankingFactory, NameCodesPastTheTableEndTheName) {
  setup('U', "good");
  // Codes count from A = 0, so 7 and 4 give HE. 60 is past the table and ends the name there;
  // otherwise the two zeros would add AA.
  const uint8_t name[5] = {7, 4, 60, 0, 0};
  std::memcpy(row(0), name, 5);
  to_menu();
  open(kTeRankingData);
  rig.step();
  EXPECT_TRUE(rig.shows("HE TEAM")) << rig.all_text();
}

TEST_F(RankingFactory, RecordSavingBackAndForthClosesWithoutAQuestion) {
  // Makes the first row differ from the factory one, so that the green 57300 further down can only
  // come from FACTORY SETTINGS.
  row(0)[8] = 1;  // a player's score in the first row
  row(0)[6] = 0;
  to_menu();
  open(kTeRankingData);
  tap("P1T");  // RECORD SAVING
  tap("P1S");
  EXPECT_EQ(rig.find("NO")->color, kTmRed);
  // P2S steps the value back to the stored one, which leaves EXIT nothing to ask about.
  tap("P2S");
  ASSERT_TRUE(cursor_to("EXIT"));
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_EQ(test_get_menu_view().state, 3);
  // FACTORY SETTINGS then SAVE: the table shows the factory rows and a load finds the section good.
  open(kTeRankingData);
  ASSERT_TRUE(cursor_to("FACTORY SETTINGS"));
  tap("P1S");
  EXPECT_EQ(rig.find("   57300")->color, kTmGreen);
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  rig.press("P1S");
  until_menu();
  EXPECT_EQ(saves_written(), 1);
  // Loads back what SAVE wrote, so the row check below covers the stored data and not just the
  // page's edit.
  ASSERT_EQ(cfg_load(), kCfgGood);
  EXPECT_EQ(cfg_get_bad_sections(), 0);
  EXPECT_EQ(row(0)[6], 1);
}

TEST_F(RankingFactory, AllFactorySettingsKeepsGunsAndOtherSectionsAndRestarts) {
  settings_block &b = *cfg_get_block();
  b.bytes[kCfgCoinOptions] = 1;
  b.bytes[kCfgSoundOptions + 1] = 5;
  b.bytes[kCfgExhibition] = 1;
  // A varied pattern, so a cleared or shifted byte shows up. Byte 0 is the switch and is then set
  // to on.
  for (int i = 0; i < kCfgNetworkOptionsSize; ++i) b.bytes[kCfgNetworkOptions + i] = static_cast<uint8_t>(i * 7 + 1);
  b.bytes[kCfgNetworkOptions] = 1;
  b.bytes[kCfgGunCalibration + 3] = 0x5A;
  test_set_online_booted();
  // b refers to the live block while this is a copy, so it has to be taken after the last edit
  // above.
  const settings_block before = b;
  to_menu();
  open(kTeAllFactory);
  EXPECT_TRUE(rig.shows("DO YOU WANT ALL FACTORY SETTINGS?")) << rig.all_text();
  EXPECT_TRUE(rig.shows("NOT CLEARED:"));
  // The question starts on NO, so the cursor has to move before the press; SURE? needs the same
  // again.
  tap("P1T");
  tap("P1S");
  EXPECT_TRUE(rig.shows("SURE?"));
  tap("P1T");
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("NOW SAVING"));
  rig.steps(60);
  EXPECT_TRUE(rig.shows("CHECK ALL ITEMS BEFORE OPERATION."));
  EXPECT_TRUE(rig.shows("P1 START BUTTON = EXIT"));
  rig.steps(30);
  EXPECT_TRUE(rig.shows("CHECK ALL ITEMS BEFORE OPERATION."));
  for (int i = 0; i < kCfgSoundOptions; ++i) {
    // The four save-time bytes are left out because saving may rewrite them.
    if (i < kCfgSaveTime || i >= kCfgSaveTime + 4) {
      ASSERT_EQ(b.bytes[i], before.bytes[i]) << i;
    }
  }
  for (int i = kCfgGunFrequency; i < kCfgGunFrequency + 88; ++i) ASSERT_EQ(b.bytes[i], before.bytes[i]) << i;
  // Starts at 1 because the switch in byte 0 is the one network byte that is reset.
  for (int i = 1; i < kCfgNetworkOptionsSize; ++i)
    ASSERT_EQ(b.bytes[kCfgNetworkOptions + i], before.bytes[kCfgNetworkOptions + i]) << i;
  EXPECT_EQ(b.bytes[kCfgNetworkOptions], 0);
  EXPECT_EQ(b.bytes[kCfgCoinOptions], 0);
  EXPECT_EQ(b.bytes[kCfgSoundOptions + 1], 20);
  EXPECT_EQ(b.bytes[kCfgExhibition], 0);
  EXPECT_EQ(b.bytes[kCfgGameOptions + kOptSettingArea], 0);
  EXPECT_EQ(test_get_online_booted(), 0);
  EXPECT_EQ(saves_written(), 1);
  rig.press("P1S");
  // -2 asks for a restart, unlike the -1 of leaving through GAME MODE. The node's step is back at
  // 0, so the next frame runs the entry again.
  EXPECT_EQ(rig.step(), -2);
  EXPECT_EQ(rig.node.step, 0);
  rig.step();  // the entry runs again; the menu goes on with its cursor
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_EQ(test_get_menu_view().cursor, kTeAllFactory);
  EXPECT_EQ(test_get_reboot_needed(), 1);  // the setting area is gone again
}

TEST_F(RankingFactory, AllFactorySettingsAnsweredNoChangesNothing) {
  // 0 answers NO at the first question; 1 says YES there and then NO at the second.
  for (int second : {0, 1}) {
    SCOPED_TRACE(second);
    setup('J', "good");
    cfg_get_block()->bytes[kCfgCoinOptions] = 1;
    to_menu();
    open(kTeAllFactory);
    if (second) {
      tap("P1T");
      tap("P1S");
    }
    rig.press("P1S");
    rig.step();
    rig.step();
    EXPECT_TRUE(rig.shows("NO MODIFICATION"));
    rig.steps(58);
    EXPECT_TRUE(rig.shows("NO MODIFICATION"));
    until_menu();
    EXPECT_EQ(live(kCfgCoinOptions), 1);
    EXPECT_EQ(saves_written(), 0);
  }
}
}  // namespace
