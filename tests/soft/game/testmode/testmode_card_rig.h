// CARD R/W CHECK's rig: the card rig's simulated units with the service mode's recorded drawing
// and scripted inputs; one frame runs the screen, then the I/O passes of a game frame.
#pragma once
#include "testmode/test_checks.h"
#include "tests/soft/game/io/card_test_rig.h"
#include "tests/soft/game/testmode/testmode_rig.h"

class CardScreenRig : public CardRigTest {
 protected:
  tm_rig trig;
  void SetUp() override {
    CardRigTest::SetUp();
    tm_rig::current = &trig;
    test_set_input_links(&tm_rig_links::kInputs);
    test_set_draw_links(&tm_rig_links::kDrawing);
    test_reset_for_tests();
  }
  void TearDown() override {
    test_set_input_links(nullptr);
    test_set_draw_links(nullptr);
    tm_rig::current = nullptr;
    CardRigTest::TearDown();
  }
  void frame() {
    trig.step_with(card_check_run);
    rig_frame();
  }
};
