// MAGC DBG's developer card test against the simulated card units: recognition of the kit's
// cards, the exact dump, CREATE SOLDIER's wraps, FORMAT and EXIT.
#include <algorithm>
#include <string>

#include "testmode/dev_tools.h"
#include "tests/soft/game/testmode/testmode_card_rig.h"

namespace {
class CardTest : public CardScreenRig {
 public:
  void SetUp() override {
    CardScreenRig::SetUp();
    dev_cardtest_reset_for_tests();
  }
  int32_t step() {
    const int32_t r = trig.step_with(dev_cardtest_run);
    rig_frame();
    return r;
  }
  void tap(const char *name) {
    trig.press(name);
    step();
    step();
  }
  bool until(const std::string &text, int n = 1500) {
    for (int i = 0; i < n && !trig.shows(text); ++i) step();
    return trig.shows(text);
  }
  // Opens an entry of the menu by its row.
  void open(int row) {
    dev_cardtest_init();
    step();
    for (int i = 0; i < 12 && trig.find_cell(1, 9 + row) && trig.find_cell(1, 9 + row)->color != kTmRed; i++) tap("P1T");
    ASSERT_EQ(trig.find_cell(1, 9 + row)->color, kTmRed) << trig.all_text();
    tap("P1S");
  }
  void leave() {
    tap("P3S");
    step();
  }
  int ejects() { return iobsim_card_state(rig.sim, 0).ejects; }
  // Pulls the ejected card out and inserts it again.
  void put_back() {
    const std::vector<uint8_t> img = card(0);
    ASSERT_EQ(img.size(), 65u);
    sim("card remove 0");
    for (int i = 0; i < 20; i++) step();
    insert_image(0, img);
  }
  // The lines drawn from a cell down, joined with newlines.
  std::string lines_from(int column, int row) const {
    std::string t;
    for (const tm_drawn *d; (d = trig.find_cell(column, row)) != nullptr; row++) t += d->text + "\n";
    return t;
  }
  std::string text_at(int column, int row) const {
    const tm_drawn *d = trig.find_cell(column, row);
    return d ? d->text : "";
  }
};

TEST_F(CardTest, BeforeTheBusStartsOnlyTheSlotLineShows) {
  dev_cardtest_init();
  trig.step_with(dev_cardtest_run);
  EXPECT_TRUE(trig.shows("initializing external io board..."));
  EXPECT_TRUE(trig.shows("ACTIVE SLOT 0 (P2START OR SPACE = CHANGE SLOT)"));
}

TEST_F(CardTest, ExitLeavesAtOnceAndTheSlotChangesOnlyInTheMenu) {
  start();
  dev_cardtest_init();
  step();
  trig.press("P2S");
  step();
  step();
  EXPECT_TRUE(trig.shows("ACTIVE SLOT 1 (P2START OR SPACE = CHANGE SLOT)"));
  trig.press("P2T");  // up from ENTRY: EXIT
  step();
  step();
  EXPECT_EQ(trig.find("EXIT")->color, kTmRed);
  const int state = cardrw_unit_state(1);
  trig.press("P1S");
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(cardrw_unit_state(1), state) << "no unit touched";
}

// The used fixture through ENTRY, then its exact dump lines.
TEST_F(CardTest, EntryRecognisesAUsedCardAndDumpsIt) {
  start();
  insert(0, "used");
  open(0);
  ASSERT_TRUE(until("ENTRY OK. <USED CARD>\n")) << trig.all_text();
  const std::vector<uint8_t> img = card(0);
  ASSERT_EQ(img.size(), 65u);
  const std::string dump = lines_from(1, 11);
  char head[64];
  std::snprintf(head, sizeof head, "Header :  %02x %02x %02x %02x %02x\nCRC :  %02x %02x\n00:", img[0], img[1], img[2],
                img[3], img[4], img[5], img[6]);
  EXPECT_EQ(dump.rfind(std::string(head), 0), 0u) << dump;
  // The last row: bytes 48..57, no character column.
  std::string last = "\n30:";
  for (int i = 48; i < 58; i++) {
    char b[8];
    std::snprintf(b, sizeof b, " %02x", img[7 + i]);
    last += b;
  }
  last += "\nIDuse         0 Data area use 1 Data exist    0 \n";
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 10) << "header, CRC, four rows, three flag lines, GCODE";
  EXPECT_NE(dump.find(last), std::string::npos) << dump;
  EXPECT_NE(dump.find("   ...."), std::string::npos) << "the character column of a finished row";
  EXPECT_NE(dump.find("GCODE J42 VER   1 \n"), std::string::npos) << dump;
  leave();
}

TEST_F(CardTest, EntryRefusesACardOfAnotherGame) {
  start();
  insert(0, "other_game");
  open(0);
  ASSERT_TRUE(until("ENTRY NG.")) << trig.all_text();
  EXPECT_EQ(text_at(9, 17), "J42 no card ja nai kamo yo !");
  leave();
}

void reinsert(CardTest &t, int ejects_before);

// CREATE SOLDIER: rank 18 wraps up to 0 on P2 trigger, age 0 down to 126; the card it makes
// is a used card for ENTRY.
TEST_F(CardTest, CreateSoldierWrapsItsValuesAndMakesAUsedCard) {
  start();
  insert(0, "new");
  open(2);
  step();
  EXPECT_EQ(text_at(3, 10), "area:    -- ") << trig.all_text();
  EXPECT_EQ(trig.find_cell(3, 10)->color, kTmRed);
  tap("K37");  // Left: the cursor back to rank
  tap("K40");  // Down: rank 0 wraps to 18
  EXPECT_EQ(text_at(33, 10), "rank:Field Marshal ");
  tap("K39");  // Right: area
  tap("P2T");  // back to rank and up: 18 wraps to 0
  EXPECT_EQ(text_at(33, 10), "rank:Private E-1 ");
  EXPECT_EQ(trig.find_cell(33, 10)->color, kTmRed);
  tap("K39");
  tap("K39");  // age
  tap("K40");  // 0 wraps to 126
  EXPECT_EQ(text_at(14, 10), "age:126 ");
  const int ejects = iobsim_card_state(rig.sim, 0).ejects;
  trig.press("P1S");
  ASSERT_TRUE(until("CREATING SOLDIER CARD\n\n", 10));
  for (int i = 0; i < 3000 && iobsim_card_state(rig.sim, 0).ejects == ejects; i++) step();
  reinsert(*this, ejects);
  ASSERT_TRUE(until("ENTRY")) << "back in the menu";
  open(0);
  ASSERT_TRUE(until("ENTRY OK. <USED CARD>\n")) << trig.all_text();
  open(4);  // RECOGNIZE prints the fields just read
  ASSERT_TRUE(until("--- soldier data ---", 2000));
  for (int i = 0; i < 600 && text_at(3, 12).find("age:126") == std::string::npos; i++) step();
  EXPECT_EQ(text_at(3, 12), "area:    -- age:126 sex:female rank:Private E-1 ") << lines_from(3, 10);
  leave();
}

// FORMAT on slot 0, then ENTRY sees a new card.
TEST_F(CardTest, FormatMakesANewCard) {
  start();
  insert(0, "used");
  open(7);
  ASSERT_TRUE(until("FORMATING NOW.\n\n"));
  const int ejects = iobsim_card_state(rig.sim, 0).ejects;
  for (int i = 0; i < 3000 && iobsim_card_state(rig.sim, 0).ejects == ejects; i++) step();
  leave();
  reinsert(*this, ejects);
  open(0);
  ASSERT_TRUE(until("ENTRY OK. <NEW CARD>\n")) << trig.all_text();
  leave();
}

void reinsert(CardTest &t, int ejects_before) {
  ASSERT_GT(t.ejects(), ejects_before) << "the card came out";
  t.put_back();
}

}  // namespace
