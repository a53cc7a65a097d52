// Coins and credits: the board counter through the raw snapshot, conversion by the coin options,
// service credits, the 99 limit, counter wrap and restart, modes, and the reports of credit use.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/bookkeep.h"
#include "core/coin.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "io/input.h"
#include "platform/os/drives.h"

// Recording doubles of the sales reports (they replace the not-ready bodies at link time).
namespace {
struct credit_use {
  int mode, article, credits;
  int32_t unit, coin_tally, service_tally;
};
std::vector<int> g_coin_reports;
std::vector<credit_use> g_credit_reports;
}  // namespace

int net_report_coin(int n) {
  g_coin_reports.push_back(n);
  return 0;
}

int net_report_credit_use(int mode, int article, int credits, int32_t unit, int32_t *coin_tally,
                          int32_t *service_tally) {
  g_credit_reports.push_back({mode, article, credits, unit, *coin_tally, *service_tally});
  return 0;
}

namespace {
uint8_t *options() { return cfg_get_block()->bytes + kCfgCoinOptions; }

// The board's counter and the SERVICE switch as the I/O task sees them in one frame.
void board(uint16_t counter, bool service) {
  const uint8_t w[2] = {static_cast<uint8_t>(counter), static_cast<uint8_t>(counter >> 8)};
  input_raw_poke(38, w, 2);
  const uint8_t s = service ? 1 : 0;
  input_raw_poke(7, &s, 1);  // the previous snapshot stays clear: a set byte is a press
}

void frame(uint16_t counter, bool service = false) {
  board(counter, service);
  coin_update();
  coin_convert();
}

class Coin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(os_host_path("C:\\J42"));  // the settings file's folder
    sys_reset_for_tests();
    cfg_fill_defaults(cfg_get_block());
    input_raw_reset();
    coin_init();
    coin_reset_credits();
    coin_tally_clear_coins(0);
    coin_tally_clear_service(0);
    bookkeep_init();
    sys_choose_mode();  // game mode
    ASSERT_EQ(sys_get_mode(), 1);
    g_coin_reports.clear();
    g_credit_reports.clear();
  }
};

struct step {
  uint16_t counter;
  bool service;
  int credits, pending;
};
struct conversion_case {
  const char *name;
  int coins_per, credits_per, start_credits;
  std::vector<step> steps;  // the first step only sets the counter's starting point
  int coin_tally, service_tally;
};

const conversion_case kConversions[] = {
    {"one coin one credit", 1, 1, 0, {{0, false, 0, 0}, {1, false, 1, 0}, {2, false, 2, 0}}, 2, 0},
    {"two coins three credits: one coin waits", 2, 3, 0,
     {{10, false, 0, 0}, {11, false, 0, 1}, {12, false, 3, 0}}, 2, 0},
    {"a burst converts one purchase per frame", 1, 2, 0,
     {{0, false, 0, 0}, {3, false, 2, 2}, {3, false, 4, 1}, {3, false, 6, 0}, {3, false, 6, 0}}, 3, 0},
    {"credits stop at 99", 1, 3, 97, {{0, false, 97, 0}, {1, false, 99, 0}, {2, false, 99, 0}}, 2, 0},
    {"the counter wrapping from 65535 to 1 counts two coins", 1, 1, 0,
     {{65535, false, 0, 0}, {1, false, 1, 1}, {1, false, 2, 0}}, 2, 0},
    {"a counter restart counts nothing", 1, 1, 0,
     {{500, false, 0, 0}, {0, false, 0, 0}, {1, false, 1, 0}}, 1, 0},
    {"a step of 16 is still coins, 17 a restart", 16, 1, 0,
     {{0, false, 0, 0}, {16, false, 1, 0}, {33, false, 1, 0}}, 16, 0},
    {"service credits up to 99", 1, 1, 98,
     {{0, false, 98, 0}, {0, true, 99, 0}, {0, false, 99, 0}, {0, true, 99, 0}}, 0, 1},
};

TEST_F(Coin, ConversionCases) {
  for (const conversion_case &c : kConversions) {
    SCOPED_TRACE(c.name);
    SetUp();
    options()[kCoinCoins1] = static_cast<uint8_t>(c.coins_per);
    options()[kCoinCredits1] = static_cast<uint8_t>(c.credits_per);
    coin_add_credits(0, c.start_credits);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const step &s = c.steps[i];
      frame(s.counter, s.service);
      board(s.counter, false);  // the press is over
      EXPECT_EQ(coin_get_credits(0), s.credits) << "step " << i;
      EXPECT_EQ(coin_get_coins(0), s.pending) << "step " << i;
    }
    EXPECT_EQ(coin_tally_coins(0), c.coin_tally);
    EXPECT_EQ(coin_tally_service(0), c.service_tally);
  }
}

TEST_F(Coin, EveryCoinIsReportedAndBookedUnderToday) {
  frame(7);  // starting point: the counter as found counts nothing
  EXPECT_TRUE(g_coin_reports.empty());
  frame(9);
  frame(10);
  EXPECT_EQ(g_coin_reports, (std::vector<int>{2, 1}));
  uint32_t hours = 0, days = 0;
  const settings_block *b = cfg_get_block();
  for (int h = 0; h < 24; ++h) hours += cfg_get_u32(b, kCfgBookkeeping + kBkHour + 4 * h);
  for (int d = 0; d < kBkDays; ++d) days += bookkeep_day_count(cfg_get_u32(b, kCfgBookkeeping + kBkDaily + 4 * d));
  EXPECT_EQ(hours, 3u);
  EXPECT_EQ(days, 3u);
}

TEST_F(Coin, CoinsDroppedInTheTestModeNeverCount) {
  frame(0);
  sys_toggle_mode();  // test mode
  frame(4);
  frame(5);
  EXPECT_EQ(coin_get_credits(0), 0);
  sys_toggle_mode();  // game mode again: only coins after the switch count
  frame(5);
  frame(6);
  EXPECT_EQ(coin_get_credits(0), 1);
  EXPECT_EQ(coin_tally_coins(0), 1);
}

TEST_F(Coin, SystemStartCountsNothingAndInitTakesTheCounterAsFound) {
  sys_reset_for_tests();  // mode 2
  frame(3);
  frame(4);
  EXPECT_EQ(coin_get_coins(0), 0);
  sys_choose_mode();
  coin_init();  // the I/O task resets its snapshots (also in the closing frame)
  frame(9);
  EXPECT_EQ(coin_get_coins(0) + coin_get_credits(0), 0);
}

TEST_F(Coin, CreditsStayWithinZeroAnd99) {
  coin_add_credits(0, 1);
  coin_add_credits(0, -2);  // a price above the stock
  EXPECT_EQ(coin_get_credits(0), 0);
  coin_add_credits(0, 150);
  EXPECT_EQ(coin_get_credits(0), 99);
  coin_add_credits(0, -100);
  EXPECT_EQ(coin_get_credits(0), 0);
}

TEST_F(Coin, StartAndContinueNeedTheirPrices) {
  options()[kCoinStartPrice] = 2;
  options()[kCoinContinuePrice] = 1;
  coin_add_credits(0, 1);
  EXPECT_FALSE(coin_can_start());
  EXPECT_TRUE(coin_can_continue());
  coin_add_credits(0, 1);
  EXPECT_TRUE(coin_can_start());
  EXPECT_EQ(coin_get_credit_count(), 2);
  EXPECT_EQ(coin_get_coins_slot2(), 0);
}

TEST_F(Coin, ZeroCoinsPerPurchaseNeverMakesCredits) {
  options()[kCoinCoins1] = 0;
  for (int i = 0; i < 5; ++i) coin_convert();
  EXPECT_EQ(coin_get_credits(0), 0);
  options()[kCoinCoins1] = 1;
  options()[kCoinCredits1] = 0;
  coin_add_coins(0, 1);
  coin_convert();
  EXPECT_EQ(coin_get_coins(0), 1);  // kept, not turned into nothing
}

struct report_case {
  const char *name;
  int free_play, coins_per, credits_per, kind;
  credit_use expect;
};
const report_case kReports[] = {
    {"start", 0, 1, 1, 0, {1, 1, 2, 420, 3, 1}},
    {"continue", 0, 1, 1, 1, {1, 2, 1, 420, 3, 1}},
    {"free play start", 1, 1, 1, 0, {2, 1, 2, 420, 3, 1}},
    {"one coin three credits: a credit is a third of a coin", 0, 1, 3, 0, {1, 1, 2, 140, 3, 1}},
    {"two coins three credits, rounded", 0, 2, 3, 1, {1, 2, 1, 280, 3, 1}},
    {"three coins two credits", 0, 3, 2, 0, {1, 1, 2, 630, 3, 1}},
};

TEST_F(Coin, CreditUseReports) {
  for (const report_case &c : kReports) {
    SCOPED_TRACE(c.name);
    SetUp();
    options()[kCoinFreePlay] = static_cast<uint8_t>(c.free_play);
    options()[kCoinCoins1] = static_cast<uint8_t>(c.coins_per);
    options()[kCoinCredits1] = static_cast<uint8_t>(c.credits_per);
    coin_tally_add_coins(0, 3);
    coin_tally_add_service(0, 1);
    coin_report_credit_use(c.kind);
    ASSERT_EQ(g_credit_reports.size(), 1u);
    const credit_use &r = g_credit_reports[0];
    EXPECT_EQ(r.mode, c.expect.mode);
    EXPECT_EQ(r.article, c.expect.article);
    EXPECT_EQ(r.credits, c.expect.credits);
    EXPECT_EQ(r.unit, c.expect.unit);
    EXPECT_EQ(r.coin_tally, c.expect.coin_tally);
    EXPECT_EQ(r.service_tally, c.expect.service_tally);
  }
}

TEST_F(Coin, ResetCreditsClearsTheSlotOneTallies) {
  coin_add_credits(0, 5);
  coin_tally_add_coins(0, 4);
  coin_tally_add_service(0, 2);
  coin_tally_add_coins(1, 7);
  coin_reset_credits();
  EXPECT_EQ(coin_get_credits(0), 0);
  EXPECT_EQ(coin_tally_coins(0), 0);
  EXPECT_EQ(coin_tally_service(0), 0);
  EXPECT_EQ(coin_tally_coins(1), 7);
}

TEST(CoinTable, RowsMatchTheOperatorsChoices) {
  EXPECT_EQ(kCoinTable[0].coins, 1);
  EXPECT_EQ(kCoinTable[0].credits, 1);
  EXPECT_EQ(kCoinTable[9].coins, 2);
  EXPECT_EQ(kCoinTable[9].credits, 5);
  EXPECT_EQ(kCoinTable[31].coins, 16);
  EXPECT_EQ(kCoinTable[31].credits, 1);
  for (const coin_rate &r : kCoinTable) EXPECT_TRUE(r.coins > 0 && r.credits > 0);
}
}  // namespace
