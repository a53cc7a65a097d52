// The split of a credit use into sales payments, and the not-ready answers of the minimal sending.
#include <gtest/gtest.h>

#include "net/net_report.h"

namespace {
struct split_case {
  const char *name;
  int mode, credits;
  int32_t coin_tally, service_tally;
  std::vector<net_credit_payment> payments;
  int32_t coin_after, service_after;
};

const split_case kSplits[] = {
    {"paid by coins", 1, 2, 5, 1, {{1, 2, 840}}, 3, 1},
    {"coins first, then service credits", 1, 2, 1, 4, {{1, 1, 420}, {2, 1, 420}}, 0, 3},
    {"service credits only", 1, 1, 0, 2, {{2, 1, 420}}, 0, 1},
    {"more than both tallies: they stop at 0", 1, 3, 1, 1, {{1, 1, 420}, {2, 2, 840}}, 0, 0},
    {"a negative tally pays nothing", 1, 1, -2, 0, {{2, 1, 420}}, -2, 0},
    {"free play is one payment of kind 3", 2, 2, 5, 1, {{3, 2, 840}}, 5, 1},
    {"no credits, no payment", 1, 0, 5, 1, {}, 5, 1},
};

TEST(CreditUseSplit, Cases) {
  for (const split_case &c : kSplits) {
    SCOPED_TRACE(c.name);
    int32_t coins = c.coin_tally, service = c.service_tally;
    net_credit_payment out[2] = {};
    int n = net_split_credit_use(c.mode, c.credits, 420, &coins, &service, out);
    ASSERT_EQ(n, static_cast<int>(c.payments.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].kind, c.payments[i].kind);
      EXPECT_EQ(out[i].credits, c.payments[i].credits);
      EXPECT_EQ(out[i].value, c.payments[i].value);
    }
    EXPECT_EQ(coins, c.coin_after);
    EXPECT_EQ(service, c.service_after);
  }
}

TEST(CreditUseSplit, WithoutTheOnlineClientNothingIsSentAndTheTalliesWait) {
  int32_t coins = 3, service = 1;
  EXPECT_EQ(net_report_coin(2), 1);
  EXPECT_EQ(net_report_credit_use(1, 1, 2, 420, &coins, &service), 1);
  EXPECT_EQ(coins, 3);
  EXPECT_EQ(service, 1);
}
}  // namespace
