// The in-game card session over the simulator's card slots: a card taken into play, written back
// and ejected; refused, expired and foreign cards; the service off; a card left behind; a write
// that fails; the card number written in play. The state trace and the messages are checked.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/sound.h"
#include "game/cardsess.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "tests/soft/game/io/card_test_rig.h"

namespace {
class CardSession : public CardRigTest {
 protected:
  void SetUp() override {
    CardRigTest::SetUp();
    cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
    game_set_online_ok(1);
    for (int i = 0; i < kPlayers; ++i) *player_get_slot(i) = player_slot{};
    stats_clear_all();
    cardsess_reset_globals();
    start();
    join(0);
  }
  void join(int p) {
    player_slot *s = player_get_slot(p);
    s->state = kSlotPlaying;
    s->title = static_cast<uint8_t>(30 + p);
    soldier_clear(p);
    soldier_totals_clear(p);
  }
  // Frames of the session until pred holds; the card states seen (each change once).
  bool until(const std::function<bool()> &pred, int frames = 3000) {
    return run([&] {
             cardsess_frame();
             const uint8_t st = player_get_slot(0)->card_state;
             if (trace.empty() || trace.back() != st) trace.push_back(st);
             if (const char *m = cardsess_shown(0).name) last_message = m;
             return pred() ? 1 : 0;
           },
           frames) == 1;
  }
  int state() const { return player_get_slot(0)->card_state; }
  std::vector<uint8_t> trace;
  std::string last_message;
};

uint64_t image_field(const std::vector<uint8_t> &img, int position, int width) {
  return carddata_read_bits(img.data() + 7, position, width);
}
}  // namespace

TEST_F(CardSession, ANewCardIsPlayedWrittenBackAndEjected) {
  insert(3, "new");
  ASSERT_TRUE(until([&] { return state() == 2; }));
  const player_slot *s = player_get_slot(0);
  EXPECT_EQ(s->card_present, 1);
  EXPECT_EQ(soldier_get(0)->local_version, 4);
  EXPECT_EQ(soldier_get(0)->age, 127);
  EXPECT_EQ(soldier_get(0)->play_count, 1);
  ASSERT_TRUE(until([&] { return last_message == "ZL_CARDP"; }, 3));
  stats_count_stage_start(0);
  player_get_slot(0)->ended = 1;
  ASSERT_TRUE(until([&] { return state() == 8; }));
  const std::vector<uint8_t> img = card(3);
  ASSERT_EQ(img.size(), 65u);
  EXPECT_EQ(image_field(img, 0, 4), 4u);     // local version
  EXPECT_EQ(image_field(img, 46, 7), 127u);  // age
  EXPECT_EQ(image_field(img, 60, 16), 1u);   // card use: one stage started
  EXPECT_EQ(image_field(img, 76, 10), 1u);   // play count
  sim("card remove 3");
  ASSERT_TRUE(until([&] { return state() == 0; }));
  EXPECT_EQ(trace, (std::vector<uint8_t>{1, 2, 3, 7, 8, 10, 0}));
  EXPECT_EQ(s->card_present, 0);
}

TEST_F(CardSession, CardsThatCannotPlayAreEjectedWithTheirMessage) {
  const struct {
    const char *fixture;
    bool online;
    const char *message;
  } cases[] = {
      {"local_ver3", true, "ZL_CNUITE"},
      {"used", false, "ZL_CANTUSE"},
      {"death", true, "ZL_CKIGENNAI"},
      {"other_game", true, "ZL_CNUITE"},
  };
  for (const auto &c : cases) {
    game_set_online_ok(c.online ? 1 : 0);
    player_get_slot(0)->card_state = 0;
    cardrw_clear_death_flag(3);  // as a join does
    trace.clear();
    last_message.clear();
    insert(3, c.fixture);
    ASSERT_TRUE(until([&] { return state() == 8; })) << c.fixture;
    ASSERT_TRUE(until([&] { return last_message == c.message; }, 200)) << c.fixture << " showed " << last_message;
    sim("card remove 3");
    ASSERT_TRUE(until([&] { return state() == 0; })) << c.fixture;
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 2), 0) << c.fixture;
    EXPECT_EQ(player_get_slot(0)->card_present, 0);
  }
  EXPECT_EQ(cardsess_get_row(3)->refusals, 1);  // the foreign card
}

TEST_F(CardSession, ACardLeftBehindStaysInTheUnitAfter150Frames) {
  insert(3, "used");
  ASSERT_TRUE(until([&] { return state() == 2; }));
  player_get_slot(0)->ended = 1;
  ASSERT_TRUE(until([&] { return state() == 8; }));
  int frames = 0;
  ASSERT_TRUE(until([&] { return ++frames && state() == 10; }, 400));
  EXPECT_GE(frames, 150);
  EXPECT_EQ(last_message, "ZL_CARDSIXTY");
  EXPECT_TRUE(iobsim_card_state(rig.sim, 3).present);
  ASSERT_TRUE(until([&] { return state() == 0; }, 100));
  // A second card starts clean.
  sim("card remove 3");
  player_get_slot(0)->ended = 0;
  insert(3, "titled");
  ASSERT_TRUE(until([&] { return state() == 2; }));
  EXPECT_EQ(player_get_slot(0)->title, 7);
}

TEST_F(CardSession, AWriteThatFailsOrANumberInPlay) {
  insert(3, "used");
  ASSERT_TRUE(until([&] { return state() == 2; }));
  // A number assigned in play goes onto the card; play goes on.
  std::memcpy(soldier_get(0)->card_id, "1234567890123456", 16);
  cardrw_reset_op(3);
  player_get_slot(0)->card_state = 4;
  ASSERT_TRUE(until([&] { return state() == 2; }));
  std::vector<uint8_t> img = card(3);
  ASSERT_EQ(img.size(), 65u);
  EXPECT_EQ(image_field(img, 400, 4), 1u);
  EXPECT_EQ(image_field(img, 460, 4), 6u);
  // The card pulled out while it is written: not verified, ejected after 32 frames.
  sim("card remove_on_write 3");
  player_get_slot(0)->ended = 1;
  ASSERT_TRUE(until([&] { return state() == 0; }));
  EXPECT_EQ(std::vector<uint8_t>(trace.end() - 6, trace.end()), (std::vector<uint8_t>{3, 6, 7, 8, 10, 0}));
}
