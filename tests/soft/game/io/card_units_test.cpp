// The card units against the simulated card boards: start-up, commands and their refusals,
// serialised units of one board, failing units and their reset.
#include "tests/soft/game/io/card_test_rig.h"

namespace {

using CardUnitsTest = CardRigTest;

TEST_F(CardUnitsTest, EachBoardIsResetOnceAndEachUnitOnItsOwn) {
  start();
  EXPECT_EQ(errbits, 0);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(cardrw_unit_state(s), 3) << s;
    EXPECT_EQ(cardrw_unit_ready(s), 1) << s;
    EXPECT_EQ(iobsim_card_state(rig.sim, s).unit_resets, 1) << s;
  }
  EXPECT_EQ(iobsim_card_state(rig.sim, 0).board_resets, 1);
  EXPECT_EQ(iobsim_card_state(rig.sim, 2).board_resets, 1);
  // Slot 1 never sends a board reset: its first packet is its own unit reset (0x50 on the wire).
  bool seen = false;
  for (auto [slot, base] : iobsim_card_trace(rig.sim)) {
    if (slot != 1) continue;
    EXPECT_NE(base, 0x00);
    if (!seen) {
      EXPECT_EQ(base, 0x10);
    }
    seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST_F(CardUnitsTest, CommandsThatNeedACardAreRefusedAtOnceWithoutOne) {
  start();
  uint8_t buf[65];
  cardrw_arg arg;
  arg.retry_allowed = 1;
  arg.target = buf;
  arg.source = buf;
  for (int code : {kCardrwRead, kCardrwWrite, kCardrwWriteHeader, kCardrwEject}) {
    iobsim_card_clear_trace(rig.sim);
    EXPECT_EQ(command(0, code, &arg), kCardrwRefused) << code;
    EXPECT_TRUE(iobsim_card_trace(rig.sim).empty()) << code;
  }
  EXPECT_EQ(command(0, kCardrwCheckInserted), kCardrwRefused);  // not open for a card
  EXPECT_EQ(command(0, kCardrwAccept), kCardrwDone);
  EXPECT_EQ(cardrw_card_waiting(0), 1);
  EXPECT_EQ(command(0, kCardrwAccept), kCardrwRefused);         // already open
}

TEST_F(CardUnitsTest, AnAcceptedCardIsHeldReadEjectedAndTaken) {
  start();
  std::atomic<int32_t> res{0};
  EXPECT_EQ(wait_ticket(1, cardrw_queue_intake(1, &res), res), kCardrwDone);
  EXPECT_EQ(wait_ticket(1, cardrw_queue_card_check(1, &res), res), kCardrwDone);
  EXPECT_EQ(cardrw_card_held(1), 0);
  insert(1, "used");
  EXPECT_TRUE(iobsim_card_state(rig.sim, 1).inside);
  EXPECT_EQ(wait_ticket(1, cardrw_queue_card_check(1, &res), res), kCardrwDone);
  EXPECT_EQ(cardrw_card_held(1), 1);
  EXPECT_EQ(cardrw_card_waiting(1), 0);
  uint8_t img[65] = {};
  cardrw_arg arg;
  arg.target = img;
  EXPECT_EQ(command(1, kCardrwRead, &arg), kCardrwDone);
  EXPECT_EQ(std::vector<uint8_t>(img, img + 65), fixture("used"));
  EXPECT_EQ(command(1, kCardrwEject), kCardrwDone);
  EXPECT_EQ(cardrw_card_held(1), 0);
  EXPECT_EQ(command(1, kCardrwCheckTaken), kCardrwDone);
  EXPECT_EQ(cardrw_card_taken(1), 0);  // still in the mouth
  sim("card remove 1");
  EXPECT_EQ(command(1, kCardrwCheckTaken), kCardrwDone);
  EXPECT_EQ(cardrw_card_taken(1), 1);
}

TEST_F(CardUnitsTest, ACardInTheMouthIsTakenInAndAFaultIsClearedByAReset) {
  start();
  insert(2, "new");  // not opened: the card lies in the mouth
  EXPECT_EQ(command(2, kCardrwAccept), kCardrwDone);  // the unit draws it in
  EXPECT_EQ(command(2, kCardrwTakeIn), kCardrwDone);
  EXPECT_EQ(cardrw_card_held(2), 1);
  EXPECT_EQ(command(2, kCardrwEject), kCardrwDone);
  // A fault reported on the take-in's status read: a unit reset ends the command.
  EXPECT_EQ(command(2, kCardrwAccept), kCardrwDone);
  sim("card fault 2 1");
  int resets = iobsim_card_state(rig.sim, 2).unit_resets;
  EXPECT_EQ(command(2, kCardrwTakeIn), kCardrwDone);
  EXPECT_EQ(iobsim_card_state(rig.sim, 2).unit_resets, resets + 1);
  EXPECT_EQ(cardrw_card_held(2), 0);
  EXPECT_EQ(cardrw_card_waiting(2), 0);
}

TEST_F(CardUnitsTest, BusyAnswersArePolledUntilTheUnitIsDone) {
  start();
  EXPECT_EQ(command(0, kCardrwAccept), kCardrwDone);
  insert(0, "used");
  EXPECT_EQ(command(0, kCardrwCheckInserted), kCardrwDone);
  sim("card busy 0 3");
  iobsim_card_clear_trace(rig.sim);
  uint32_t t0 = rig_now();
  EXPECT_EQ(command(0, kCardrwEject), kCardrwDone);
  int polls = 0;
  for (auto [slot, base] : iobsim_card_trace(rig.sim)) polls += base == 0x15;
  EXPECT_EQ(polls, 3);
  EXPECT_LT(rig_now() - t0, 1000u);
}

TEST_F(CardUnitsTest, TheTwoUnitsOfOneBoardTakeTurns) {
  start();
  for (int s : {2, 3}) {
    EXPECT_EQ(command(s, kCardrwAccept), kCardrwDone);
    insert(s, "used");
    EXPECT_EQ(command(s, kCardrwCheckInserted), kCardrwDone);
  }
  sim("card busy 2 2");  // slot 2's read stays busy for two polls, 2 s apart
  iobsim_card_clear_trace(rig.sim);
  uint8_t img[65];
  cardrw_arg arg;
  arg.target = img;
  std::atomic<int32_t> r2{0}, r3{0};
  int32_t t2 = cardrw_enqueue(&arg, 2, kCardrwRead, &r2);
  int32_t t3 = cardrw_enqueue(nullptr, 3, kCardrwStatusRead, &r3);
  bool waited = false;
  ASSERT_TRUE(rig_run_until([&] {
    if (cardrw_unit_state(2) == 5 && cardrw_unit_state(3) == 4) waited = true;
    return cardrw_op_done(3, t3) != 0;
  }, 20000));
  EXPECT_TRUE(waited);
  EXPECT_EQ(r2.load(), kCardrwDone);
  EXPECT_EQ(r3.load(), kCardrwDone);
  EXPECT_TRUE(cardrw_op_done(2, t2));
  // Every packet of slot 2's read came before the first one of slot 3.
  std::vector<std::pair<int, int>> trace = iobsim_card_trace(rig.sim);
  size_t last2 = 0, first3 = trace.size();
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].first == 2) last2 = i;
    if (trace[i].first == 3 && first3 == trace.size()) first3 = i;
  }
  EXPECT_LT(last2, first3);
  EXPECT_GE(trace.size(), 5u);  // motion, two polls, the final poll, the data
}

TEST_F(CardUnitsTest, AUnitThatFailsMidCommandStopsCompletesItsQueueAndComesBackByReset) {
  start();
  EXPECT_EQ(command(1, kCardrwAccept), kCardrwDone);
  insert(1, "used");
  EXPECT_EQ(command(1, kCardrwCheckInserted), kCardrwDone);
  sim("card dead 1 1");
  uint8_t img[65];
  cardrw_arg arg;
  arg.target = img;
  arg.retry_allowed = 1;
  std::atomic<int32_t> ra{0}, rb{0};
  int32_t ta = cardrw_enqueue(&arg, 1, kCardrwRead, &ra);
  int32_t tb = cardrw_enqueue(nullptr, 1, kCardrwStatusRead, &rb);
  ASSERT_TRUE(rig_run_until([&] { return cardrw_op_done(1, tb) != 0; }, 60000));
  EXPECT_EQ(ra.load(), kCardrwFailed);  // the read's unit reset failed too
  EXPECT_EQ(rb.load(), kCardrwFailed);  // queued behind it: completed, not run
  EXPECT_TRUE(cardrw_op_done(1, ta));
  EXPECT_EQ(cardrw_unit_state(1), 7);
  EXPECT_EQ(cardrw_unit_ready(1), 0);
  int fslot = -1, fcmd = -1;
  ASSERT_EQ(cardrw_unit_failure(1, &fslot, &fcmd), 1);
  EXPECT_EQ(fslot, 1);
  EXPECT_EQ(fcmd, kCardrwRead);
  EXPECT_EQ(cardrw_enqueue(nullptr, 1, kCardrwStatusRead, &rb), -1);
  // The other unit of the board goes on.
  EXPECT_EQ(command(0, kCardrwStatusRead), kCardrwDone);
  // A reset brings it back once the unit answers again.
  sim("card dead 1 0");
  int32_t t = cardrw_request_reset(1);
  ASSERT_GE(t, 0);
  EXPECT_TRUE(rig_run_until([&] { return cardrw_op_done(1, t) != 0; }, 5000));
  EXPECT_EQ(cardrw_unit_ready(1), 1);
  EXPECT_EQ(command(1, kCardrwStatusRead), kCardrwDone);
}

TEST_F(CardUnitsTest, ReadErrorsEndInAUnitResetWhenRetryIsAllowed) {
  start();
  EXPECT_EQ(command(0, kCardrwAccept), kCardrwDone);
  insert(0, "used");
  EXPECT_EQ(command(0, kCardrwCheckInserted), kCardrwDone);
  uint8_t img[65];
  cardrw_arg arg;
  arg.target = img;
  arg.retry_allowed = 1;
  sim("card error 0 6");  // six motion errors: more than five
  EXPECT_EQ(command(0, kCardrwRead, &arg), kCardrwResetDone);
  EXPECT_EQ(cardrw_failure_count(0, 0), 1);
  EXPECT_EQ(cardrw_card_held(0), 0);
  EXPECT_EQ(cardrw_unit_ready(0), 1);
  // Five errors are resent and the read completes.
  EXPECT_EQ(command(0, kCardrwAccept), kCardrwDone);
  EXPECT_EQ(command(0, kCardrwCheckInserted), kCardrwDone);
  sim("card error 0 5");
  EXPECT_EQ(command(0, kCardrwRead, &arg), kCardrwDone);
  // Without retry the sixth error fails the unit.
  arg.retry_allowed = 0;
  sim("card error 0 6");
  EXPECT_EQ(command(0, kCardrwRead, &arg), kCardrwFailed);
  EXPECT_EQ(cardrw_unit_ready(0), 0);
}

TEST_F(CardUnitsTest, AcceptAndCheckRecoverThroughAUnitReset) {
  start();
  // Six accept errors: a unit reset, then the accept again.
  int resets = iobsim_card_state(rig.sim, 3).unit_resets;
  sim("card error 3 6");
  EXPECT_EQ(command(3, kCardrwAccept), kCardrwDone);
  EXPECT_EQ(iobsim_card_state(rig.sim, 3).unit_resets, resets + 1);
  EXPECT_EQ(cardrw_card_waiting(3), 1);
  // A fault seen by check inserted: unit reset, accept, check again.
  sim("card fault 3 1");
  EXPECT_EQ(command(3, kCardrwCheckInserted), kCardrwDone);
  EXPECT_EQ(iobsim_card_state(rig.sim, 3).unit_resets, resets + 2);
  EXPECT_EQ(iobsim_card_state(rig.sim, 3).accepts, 2);
  EXPECT_EQ(cardrw_card_waiting(3), 1);
  // A unit whose reset keeps failing stops; the board's other unit goes on.
  sim("card dead 3 1");
  ASSERT_GE(cardrw_request_reset(3), 0);
  EXPECT_TRUE(rig_run_until([] { return cardrw_unit_ready(3) == 0; }, 20000));
  int fcmd = -1;
  ASSERT_EQ(cardrw_unit_failure(3, nullptr, &fcmd), 1);
  EXPECT_EQ(fcmd, kCardrwUnitReset);
  EXPECT_EQ(command(2, kCardrwAccept), kCardrwDone);
}

TEST_F(CardUnitsTest, ABusThatDiesEndsTheCardCommandsAsFailed) {
  start();
  EXPECT_EQ(command(0, kCardrwAccept), kCardrwDone);
  sim("silent 1");
  std::atomic<int32_t> r{0};
  int32_t t = cardrw_enqueue(nullptr, 0, kCardrwCheckInserted, &r);
  ASSERT_TRUE(rig_run_until([&] { return cardrw_op_done(0, t) != 0; }, 30000));
  EXPECT_EQ(r.load(), kCardrwFailed);
  EXPECT_EQ(cardrw_unit_ready(0), 0);
}

TEST_F(CardUnitsTest, WithoutCardBoardsBothUnitsOfEachFailAndStayFailed) {
  start("nodes gun main\nenum_count 2");
  EXPECT_EQ(errbits & 12, 12);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(cardrw_unit_start_result(s), -1);
    EXPECT_EQ(cardrw_unit_ready(s), 0);
    EXPECT_EQ(cardrw_request_reset(s), -1);
    std::atomic<int32_t> r{0};
    int32_t t = cardrw_enqueue(nullptr, s, kCardrwStatusRead, &r);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(cardrw_op_done(s, t), 0);  // -1 is never done
  }
}

}  // namespace
