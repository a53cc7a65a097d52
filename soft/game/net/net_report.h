// The coin and credit reports to the online sales report. Both go to the library whenever the
// client has an instance (the library keeps what it cannot send yet); without one they answer 1
// and send nothing.
#pragma once
#include <cstdint>

// Reports n coins of coin slot 1. 1 without sending when there is no client instance, else the
// send's result. "MAIN LOOP".
int net_report_coin(int n);

// Reports a credit use of article 1 (start) or 2 (continue): mode 2 (free play) is one payment of
// kind 3 worth credits x unit value; mode 1 pays min(credits, coin tally) with kind 1 off the coin
// tally and the rest with kind 2 off the service tally. The tallies are lowered by what was taken
// (never below 0). 1 without sending (tallies untouched) when there is no client instance, else
// the send's result. "MAIN LOOP".
int net_report_credit_use(int mode, int article, int credits, int32_t unit_value, int32_t *coin_tally,
                          int32_t *service_tally);

// The payments of one credit use, as the sending builds them.
struct net_credit_payment {
  int kind;       // 1 coin, 2 service, 3 free play
  int credits;    // credits paid this way
  int32_t value;  // credits x unit value
};
// Splits a credit use into at most two payments and lowers the tallies (floored at 0); the count
// of payments written to out (0 for no credits).
int net_split_credit_use(int mode, int credits, int32_t unit_value, int32_t *coin_tally, int32_t *service_tally,
                         net_credit_payment out[2]);
