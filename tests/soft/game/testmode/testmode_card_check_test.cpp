// CARD R/W CHECK against the simulated card units on the in-memory bus: the menu, the units at
// positions 3 and 4 only, the card verdicts, the hidden READ AND WRITE gesture and its check.
#include <string>

#include "gfx/math.h"

#include "tests/soft/game/testmode/testmode_card_rig.h"

namespace {
class CardCheck : public CardScreenRig {
 protected:
  void open() {
    rnd_seed(0);  // as the system start seeds it: the check's pattern is not all zeros
    card_check_init();
    frame();
  }
  void tap(const char *name) {
    trig.press(name);
    frame();
    frame();
  }
  bool shows(const std::string &t) const { return trig.shows(t); }
  // Frames until `text` shows (at most n); true when it did.
  bool until(const std::string &text, int n = 600) {
    for (int i = 0; i < n && !shows(text); ++i) frame();
    return shows(text);
  }
  bool cursor_to(const std::string &caption) {
    for (int i = 0; i < 10; ++i) {
      const tm_drawn *d = trig.find(caption);
      if (d && d->color == kTmRed) return true;
      tap("P1T");
    }
    return false;
  }
  // CARD CHECK with the fixture card inserted when asked; the verdict line.
  std::string check_card(int slot, const std::string &fixture, const std::vector<uint8_t> *image = nullptr) {
    EXPECT_TRUE(cursor_to("CARD CHECK"));
    tap("P1S");
    EXPECT_TRUE(until("PLEASE INSERT CARD")) << trig.all_text() << cardrw_get_op_result(slot);
    if (image) insert_image(slot, *image);
    else insert(slot, fixture);
    EXPECT_TRUE(until("NOW EJECTING...")) << trig.all_text();
    sim("card remove " + std::to_string(slot));
    EXPECT_TRUE(until("CHECK IS COMPLETED.")) << trig.all_text();
    std::string verdict;
    for (const tm_drawn &d : trig.drawn())
      if (d.y == 244) verdict = d.text;
    tap("P1S");  // a stop state: the units reset, back to the menu
    EXPECT_TRUE(until("  CARD R/W CHECK   ", 5)) << trig.all_text();
    return verdict;
  }
  std::vector<std::string> menu() const {
    std::vector<std::string> out;
    for (const tm_drawn &d : trig.drawn())
      if (d.kind == 'c' && d.x == 7) out.push_back(d.text);
    return out;
  }
};

TEST_F(CardCheck, TheIdleMenuListsFourItemsWithTheCursorOnExit) {
  start();
  open();
  frame();
  EXPECT_EQ(menu(), (std::vector<std::string>{"CARD R/W UNIT CHECK", "CARD CHECK", "CARD R/W CLEANING", "EXIT"}));
  EXPECT_EQ(trig.find("EXIT")->color, kTmRed);
  EXPECT_EQ(trig.find("EXIT")->y, 9);  // after an empty row
  EXPECT_FALSE(shows("ALL CARD R/W NOT AVAILABLE."));
  EXPECT_FALSE(shows("PLAYER 1 SIDE CARD R/W NOT AVAILABLE."));
  trig.press("P1S");
  frame();
  frame();
  EXPECT_EQ(trig.step_with(card_check_run), 1);
}

TEST_F(CardCheck, CardVerdictsFollowTheRecognition) {
  start();
  open();
  const std::pair<const char *, const char *> cases[] = {
      {"new", "NEW CARD"}, {"used", "USED CARD"}, {"other_game", "INVALID CARD"},
      {"exhibition", "INVALID CARD"}, {"death", "ERROR"}};
  for (const auto &[fixture, verdict] : cases) {
    SCOPED_TRACE(fixture);
    cardrw_clear_death_flags();
    EXPECT_EQ(check_card(3, fixture), verdict);
  }
}

TEST_F(CardCheck, StartWhileAskingForACardEndsButWhileEjectingCancels) {
  start();
  open();
  ASSERT_TRUE(cursor_to("CARD CHECK"));
  tap("P1S");
  ASSERT_TRUE(until("PLEASE INSERT CARD"));
  tap("P1S");
  EXPECT_TRUE(until("  CARD R/W CHECK   ", 5)) << trig.all_text();
  tap("P1S");
  ASSERT_TRUE(until("PLEASE INSERT CARD"));
  insert(3, "new");
  ASSERT_TRUE(until("NOW EJECTING..."));
  trig.press("P1S");
  frame();
  EXPECT_TRUE(until("CHECK IS CANCELED.", 5)) << trig.all_text();
  sim("card remove 3");
  tap("P1S");
  EXPECT_TRUE(until("  CARD R/W CHECK   ", 5));
}

TEST_F(CardCheck, UnitsAtPositionsThreeAndFourOnly) {
  start("nodes card gun main");
  open();
  frame();
  EXPECT_TRUE(shows("PLAYER 1 SIDE CARD R/W NOT AVAILABLE."));
  EXPECT_TRUE(shows("PLAYER 2 SIDE CARD R/W NOT AVAILABLE."));
  EXPECT_FALSE(shows("PLAYER 3 SIDE CARD R/W NOT AVAILABLE."));
  ASSERT_TRUE(cursor_to("CARD R/W UNIT CHECK"));
  tap("P1S");
  std::vector<std::string> marks;
  for (const tm_drawn &d : trig.drawn())
    if (d.x == 424) marks.push_back(d.text);
  EXPECT_EQ(marks, (std::vector<std::string>{"BAD", "BAD", "OK ", "OK "}));
  tap("P1S");
  ASSERT_TRUE(until("  CARD R/W CHECK   ", 5));
  // CARD CHECK takes position 3, slot 1.
  EXPECT_EQ(check_card(1, "new"), "NEW CARD");
  // The selection greys rows 1 and 2 and skips them.
  ASSERT_TRUE(cursor_to("CARD R/W CLEANING"));
  tap("P1S");
  EXPECT_EQ(trig.find("PLAYER 1 SIDE CARD R/W")->color, kTmGrey);
  EXPECT_EQ(trig.find("EXIT")->color, kTmRed);
  tap("P1T");
  EXPECT_EQ(trig.find("PLAYER 3 SIDE CARD R/W")->color, kTmRed);
}

TEST_F(CardCheck, NoCardBoardsAtAll) {
  start("nodes gun main");
  open();
  frame();
  EXPECT_TRUE(shows("ALL CARD R/W NOT AVAILABLE."));
  ASSERT_TRUE(cursor_to("CARD CHECK"));
  tap("P1S");
  EXPECT_TRUE(until("CARD R/W NOT FOUND.", 3));
}

TEST_F(CardCheck, TheGestureListsReadAndWriteAndTheCheckWritesAndReadsBack) {
  start();
  open();
  auto gesture = [&](int presses) {
    trig.hold("TEST", 200);
    frame();
    for (int i = 0; i < presses; ++i) {
      trig.press("SERV");
      frame();
      frame();
    }
    for (int i = 0; i < 95; ++i) frame();
    trig.release("TEST");
    frame();
    frame();
  };
  gesture(6);  // one press too many
  EXPECT_FALSE(shows("CARD R/W READ AND WRITE CHECK"));
  gesture(5);
  ASSERT_TRUE(shows("CARD R/W READ AND WRITE CHECK")) << trig.all_text();
  ASSERT_TRUE(cursor_to("CARD R/W READ AND WRITE CHECK"));
  tap("P1S");
  tap("P1T");  // EXIT -> player 1
  tap("P1S");
  ASSERT_TRUE(shows("DATA ON THE CARD WILL BE LOST")) << trig.all_text();
  tap("P1T");  // YES
  tap("P1S");
  ASSERT_TRUE(until("PLEASE INSERT CARD")) << trig.all_text();
  insert(3, "used");
  ASSERT_TRUE(until("NOW EJECTING...", 3000)) << trig.all_text();
  const std::vector<uint8_t> written = card(3);
  ASSERT_FALSE(written.empty());
  sim("card remove 3");
  EXPECT_TRUE(until("CHECK IS SUCCESSFUL.")) << trig.all_text();
  tap("P1S");
  ASSERT_TRUE(until("  CARD R/W CHECK   ", 8)) << trig.all_text();
  // The test card is no player's card now.
  EXPECT_EQ(check_card(3, "", &written), "INVALID CARD");
  // Repeating the gesture hides the item again.
  gesture(5);
  EXPECT_FALSE(shows("CARD R/W READ AND WRITE CHECK"));
}

// The write is verified by the unit's own read-back; the check's read after it delivers damaged
// data (the card's block check refuses every try): what was written is not what reads back.
TEST_F(CardCheck, ADamagedReadBackIsAReadWriteError) {
  start();
  open();
  trig.hold("TEST", 200);
  frame();
  for (int i = 0; i < 5; ++i) {
    trig.press("SERV");
    frame();
    frame();
  }
  for (int i = 0; i < 95; ++i) frame();
  trig.release("TEST");
  frame();
  frame();
  ASSERT_TRUE(cursor_to("CARD R/W READ AND WRITE CHECK")) << trig.all_text();
  tap("P1S");
  tap("P1T");  // EXIT -> player 1
  tap("P1S");
  tap("P1T");  // YES to "DATA ON THE CARD WILL BE LOST"
  tap("P1S");
  ASSERT_TRUE(until("PLEASE INSERT CARD")) << trig.all_text();
  insert(3, "used");
  ASSERT_TRUE(until("NOW READING...", 3000)) << trig.all_text();
  sim("card corrupt_reads 3 100");
  ASSERT_TRUE(until("NOW EJECTING...", 3000)) << trig.all_text();
  sim("card remove 3");
  EXPECT_TRUE(until("R/W ERROR.")) << trig.all_text();
  EXPECT_FALSE(shows("CHECK IS SUCCESSFUL."));
}
}  // namespace
