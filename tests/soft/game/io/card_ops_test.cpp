// The card operations against the simulated units: recognising the fixture cards, verified
// writes, failed compares, eject and take, a card pulled out mid-write, failed units.
#include "tests/soft/game/io/card_test_rig.h"

#include <cstring>
#include <iterator>

namespace {

using CardOpsTest = CardRigTest;

struct kind_case {
  const char *fixture;
  int result;
};

TEST_F(CardOpsTest, FixtureCardsAreRecognisedAsTheirKinds) {
  start();
  const kind_case cases[] = {
      {"new", kCardOpNewCard},         {"used", kCardOpUsedCard},        {"death", kCardOpDeath},
      {"data_exist", kCardOpRefused},  {"exhibition", kCardOpRefused},   {"iduse", kCardOpUsedCard},
      {"any_game", kCardOpUsedCard},   {"other_game", kCardOpRefused},   {"wrong_version", kCardOpRefused},
      {"wrong_region", kCardOpRefused}, {"bad_header", kCardOpRefused},  {"bad_block", kCardOpRefused},
      {"blank", kCardOpNewCard},
  };
  for (const kind_case &c : cases) {
    cardrw_clear_iduse_flags();
    cardrw_clear_death_flags();
    EXPECT_EQ(recognize(3, c.fixture), c.result) << c.fixture;
    EXPECT_EQ(cardrw_get_iduse_flag(3), std::string(c.fixture) == "iduse" ? 1 : 0) << c.fixture;
    EXPECT_EQ(cardrw_get_death_flag(3), std::string(c.fixture) == "death" ? 1 : 0) << c.fixture;
    if (c.result == kCardOpUsedCard) {
      EXPECT_EQ(carddata_get_field(3, "soldier.rank"), 5u) << c.fixture;
      EXPECT_EQ(carddata_get_field(3, "soldier.total_score"), 1234567u) << c.fixture;
    }
    if (c.result == kCardOpNewCard) {
      for (int i = 0; i < 58; ++i)
        ASSERT_EQ(carddata_get_field(3, ("unit_check.data" + std::to_string(i)).c_str()), 0u) << c.fixture;
    }
    // The caller ejects; once the card is taken the operation waits for the next one.
    cardrw_get_op(3)->state = 6;
    ASSERT_EQ(run([&] { cardrw_recognize(3); return cardrw_get_op_result(3) == kCardOpEjecting; }), 1);
    sim("card remove 3");
    ASSERT_EQ(run([&] { return cardrw_recognize(3) == 3 ? 1 : 0; }), 1) << c.fixture;
  }
}

TEST_F(CardOpsTest, ExhibitionModeTakesOnlyExhibitionCardsAndWritesTheBit) {
  cfg_get_block()->bytes[kCfgExhibition] = 1;
  start();
  EXPECT_EQ(recognize(0, "used"), kCardOpRefused);
  cardrw_get_op(0)->state = 6;
  ASSERT_EQ(run([&] { cardrw_recognize(0); return cardrw_get_op_result(0) == kCardOpEjecting; }), 1);
  sim("card remove 0");
  frames(3);
  EXPECT_EQ(recognize(1, "exhibition"), kCardOpUsedCard);
  cardrw_reset_op(1);
  ASSERT_EQ(run([&] { return cardrw_write_soldier(1); }), 1);
  card_header h;
  std::vector<uint8_t> img = card(1);
  ASSERT_EQ(img.size(), 65u);
  ASSERT_TRUE(card_header_decode(img.data(), &h));
  EXPECT_EQ(h.exhibition, 1);
}

TEST_F(CardOpsTest, AWrittenCardIsVerifiedAndHoldsTheDataAreaUnderItsHeader) {
  start();
  EXPECT_EQ(recognize(2, "iduse"), kCardOpUsedCard);
  carddata_set_field(2, "soldier.rank", 17);
  carddata_set_field(2, "soldier.playcount", 13);
  uint8_t data[58];
  carddata_copy_out(2, data);
  cardrw_reset_op(2);
  ASSERT_EQ(run([&] { return cardrw_write_soldier(2); }), 1);
  EXPECT_EQ(cardcache_write_ok(2), 1);
  // The card holds what the data kit's own coder makes of the same flags and data.
  card_kit_header k;
  k.iduse = 1;
  k.data_area_use = 1;
  EXPECT_EQ(card(2), card_kit_image(k, std::vector<uint8_t>(data, data + 58)));
  EXPECT_EQ(iobsim_card_state(rig.sim, 2).header_writes, 0);  // a rewrite leaves the header write out
  // The card reads back as the player's data.
  carddata_fill(2, 0);
  cardcache_reset_read(2);
  ASSERT_EQ(run([&] { return cardcache_read_step(2); }), 1);
  EXPECT_EQ(cardcache_read_valid(2), 1);
  EXPECT_EQ(carddata_get_field(2, "soldier.rank"), 17u);
}

TEST_F(CardOpsTest, AReadBackThatDiffersIsRetriedAndFiveDifferencesFailTheWrite) {
  start();
  EXPECT_EQ(recognize(0, "used"), kCardOpUsedCard);
  sim("card corrupt_writes 0 1");
  cardrw_reset_op(0);
  ASSERT_EQ(run([&] { return cardrw_write_soldier(0); }), 1);  // the second try compares equal
  EXPECT_EQ(iobsim_card_state(rig.sim, 0).writes, 2);
  EXPECT_EQ(iobsim_card_state(rig.sim, 0).header_writes, 1);  // the retry starts at the header
  sim("card corrupt_writes 0 5");
  cardrw_reset_op(0);
  ASSERT_EQ(run([&] { return cardrw_write_soldier(0); }), 4);
  EXPECT_EQ(cardcache_write_ok(0), 0);
  EXPECT_EQ(iobsim_card_state(rig.sim, 0).writes, 7);
}

TEST_F(CardOpsTest, ABlockErrorOnTheFirstReadIsReadAgain) {
  start();
  sim("card corrupt_reads 1 1");
  EXPECT_EQ(recognize(1, "used"), kCardOpUsedCard);
  EXPECT_EQ(iobsim_card_state(rig.sim, 1).reads, 2);
  EXPECT_EQ(cardcache_get(1)->block_failures, 1);
  sim("card remove 1");
  frames(2);
  // Three bad reads: not valid.
  sim("card corrupt_reads 0 3");
  EXPECT_EQ(recognize(0, "used"), kCardOpRefused);
  EXPECT_EQ(iobsim_card_state(rig.sim, 0).reads, 3);
}

TEST_F(CardOpsTest, EjectWaitsUntilTheCardIsTaken) {
  start();
  EXPECT_EQ(recognize(3, "used"), kCardOpUsedCard);
  cardrw_reset_op(3);
  EXPECT_EQ(run([&] { return cardrw_eject(3); }, 60), 0);
  EXPECT_EQ(cardrw_get_op_result(3), kCardOpEjecting);
  EXPECT_TRUE(iobsim_card_state(rig.sim, 3).present);
  EXPECT_FALSE(iobsim_card_state(rig.sim, 3).inside);
  for (int i = 0; i < 58; ++i) ASSERT_EQ(carddata_get_field(3, ("unit_check.data" + std::to_string(i)).c_str()), 0u);
  sim("card remove 3");
  EXPECT_EQ(run([&] { return cardrw_eject(3); }, 60), 1);
  EXPECT_EQ(cardrw_card_taken(3), 1);
  EXPECT_EQ(cardrw_eject(3), 1);  // finished stays finished
}

TEST_F(CardOpsTest, ACardPulledOutDuringTheWriteIsNotVerified) {
  start();
  EXPECT_EQ(recognize(2, "used"), kCardOpUsedCard);
  sim("card remove_on_write 2");
  cardrw_reset_op(2);
  ASSERT_EQ(run([&] { return cardrw_write_soldier(2); }, 5000), 4);
  EXPECT_FALSE(iobsim_card_state(rig.sim, 2).present);
  EXPECT_EQ(iobsim_card_state(rig.sim, 2).writes, 0);
  EXPECT_EQ(cardrw_unit_ready(2), 1);  // the unit itself came back by its reset
  EXPECT_EQ(cardrw_failure_count(1, 1), 1);
}

TEST_F(CardOpsTest, WritesOnAFailedUnitReportNotVerifiedAndWriteNothing) {
  start();
  EXPECT_EQ(recognize(1, "used"), kCardOpUsedCard);
  sim("card dead 1 1");
  cardrw_reset_op(1);
  // The unit fails in the middle of the write: the write ends, reported as not verified.
  ASSERT_EQ(run([&] { return cardrw_write_soldier(1); }, 10000), 4);
  EXPECT_EQ(cardrw_unit_ready(1), 0);
  EXPECT_EQ(iobsim_card_state(rig.sim, 1).writes, 0);
  // On the failed unit nothing is queued at all.
  cardrw_reset_op(1);
  EXPECT_EQ(cardrw_write_soldier(1), 4);
  // Eject finishes at once; recognition ends without a card.
  cardrw_reset_op(1);
  EXPECT_EQ(cardrw_eject(1), 1);
  cardrw_reset_op(1);
  EXPECT_EQ(run([&] { int r = cardrw_recognize(1); return r == 1 || r == 2 ? r : 0; }), 2);
  EXPECT_EQ(cardrw_get_op_result(1), kCardOpNoCard);
  cardrw_reset_op(1);
  EXPECT_EQ(run([&] { return cardrw_read_check(1); }), 1);
  EXPECT_EQ(cardrw_get_op(1)->area, 255);
}

TEST_F(CardOpsTest, ACancelledWaitTakesInACardLyingInTheMouthOrReportsNoCard) {
  start();
  cardrw_reset_op(0);
  EXPECT_EQ(run([&] { return cardrw_recognize(0) == 3 && cardrw_get_op_result(0) == kCardOpWaiting ? 1 : 0; }), 1);
  frames(10);
  EXPECT_EQ(cardrw_recognize(0), 3);
  cardrw_get_op(0)->cancel = 1;
  EXPECT_EQ(run([&] { int r = cardrw_recognize(0); return r == 1 || r == 2 ? r : 0; }), 2);
  EXPECT_EQ(cardrw_get_op_result(0), kCardOpNoCard);
  EXPECT_EQ(cardrw_recognize(0), 2);  // the end state answers 2 again
  // A card left in the mouth while the unit is open is taken in and read at the cancel.
  card_rig_write_file("new.bin", fixture("new"));
  cardrw_reset_op(1);
  EXPECT_EQ(run([&] { return cardrw_recognize(1) == 3 && cardrw_get_op_result(1) == kCardOpWaiting ? 1 : 0; }), 1);
  sim("card place 1 new.bin");
  frames(10);
  EXPECT_EQ(cardrw_recognize(1), 3);
  cardrw_get_op(1)->cancel = 1;
  EXPECT_EQ(run([&] { int r = cardrw_recognize(1); return r == 1 || r == 2 ? r : 0; }), 1);
  EXPECT_EQ(cardrw_get_op_result(1), kCardOpNewCard);
  // After an eject the unit is no longer open: a cancel leaves the card in the mouth.
  cardrw_get_op(1)->state = 6;
  ASSERT_EQ(run([&] { cardrw_recognize(1); return cardrw_get_op_result(1) == kCardOpEjecting; }), 1);
  cardrw_get_op(1)->cancel = 1;
  EXPECT_EQ(run([&] { int r = cardrw_recognize(1); return r == 1 || r == 2 ? r : 0; }), 2);
  EXPECT_EQ(cardrw_get_op_result(1), kCardOpNoCard);
  EXPECT_TRUE(iobsim_card_state(rig.sim, 1).present);
}

TEST_F(CardOpsTest, ReadCheckGivesTheAreaOfAnAcceptableCardOnly) {
  start();
  for (kind_case c : {kind_case{"used", 0}, kind_case{"wrong_region", 255}, kind_case{"bad_header", 255}}) {
    cardrw_reset_op(2);
    bool inserted = false;
    ASSERT_EQ(run([&] {
      int r = cardrw_read_check(2);
      if (!inserted && cardrw_card_waiting(2)) {
        insert(2, c.fixture);
        inserted = true;
      }
      return r;
    }), 1);
    EXPECT_EQ(cardrw_get_op(2)->area, c.result) << c.fixture;
    EXPECT_EQ(cardrw_get_iduse_flag(2), 0);
    cardrw_reset_op(2);
    ASSERT_EQ(run([&] {
      if (cardrw_eject(2) == 1) return 1;
      if (cardrw_get_op_result(2) == kCardOpEjecting && iobsim_card_state(rig.sim, 2).present &&
          !iobsim_card_state(rig.sim, 2).inside)
        sim("card remove 2");
      return 0;
    }), 1);
  }
}

TEST_F(CardOpsTest, TheDeveloperWritesMakeACardOfTheSlotsFlagsAndABlankNewCard) {
  start();
  cardrw_set_death_flag(0);
  carddata_fill(0, 0);
  carddata_set_field(0, "soldier.local_ver", 4);
  cardrw_reset_op(0);
  bool inserted = false;
  auto step = [&](int (*op)(int)) {
    return run([&] {
      int r = op(0);
      if (!inserted && cardrw_card_waiting(0)) {
        insert(0, "new");
        inserted = true;
      }
      if (cardrw_get_op_result(0) == kCardOpEjecting && iobsim_card_state(rig.sim, 0).present &&
          !iobsim_card_state(rig.sim, 0).inside)
        sim("card remove 0");
      return r;
    });
  };
  std::vector<uint8_t> before;
  {
    std::vector<uint8_t> data(58, 0);
    card_kit_put_bits(data, 0, 4, 4);
    card_kit_header k;
    k.data_area_use = 1;
    k.death = 1;
    before = card_kit_image(k, data);
  }
  sim("card save 0 created.bin");
  ASSERT_EQ(step(cardrw_create_card), 1);
  EXPECT_EQ(iobsim_card_state(rig.sim, 0).header_writes, 1);
  EXPECT_FALSE(iobsim_card_state(rig.sim, 0).present);  // ejected and taken
  std::ifstream f("created.bin", std::ios::binary);
  std::vector<uint8_t> written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, before);
  cardrw_clear_death_flags();
  inserted = false;
  cardrw_reset_op(0);
  ASSERT_EQ(step(cardrw_write_blank), 1);
  EXPECT_EQ(cardcache_write_ok(0), 1);
  const card_cache *c = cardcache_get(0);
  card_header h;
  ASSERT_TRUE(card_header_decode(c->write_image, &h));
  EXPECT_EQ(h.data_area_use, 0);
  EXPECT_EQ(h.exhibition, 0);
  EXPECT_EQ(h.death, 0);
}

}  // namespace
