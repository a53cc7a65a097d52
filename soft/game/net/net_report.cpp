// The coin and credit reports: the split of a credit use into payments, and the minimal sending
// that answers "service not ready" until the game's online client takes it over.
#include "net/net_report.h"

#include <algorithm>

int net_split_credit_use(int mode, int credits, int32_t unit_value, int32_t *coin_tally, int32_t *service_tally,
                         net_credit_payment out[2]) {
  if (credits <= 0) return 0;
  if (mode == 2) {
    out[0] = {3, credits, credits * unit_value};
    return 1;
  }
  int n = 0;
  int from_coins = std::clamp<int32_t>(*coin_tally, 0, credits);
  if (from_coins > 0) {
    out[n++] = {1, from_coins, from_coins * unit_value};
    *coin_tally -= from_coins;
  }
  int rest = credits - from_coins;
  if (rest > 0) {
    out[n++] = {2, rest, rest * unit_value};
    *service_tally = std::max<int32_t>(*service_tally - rest, 0);
  }
  return n;
}

int net_report_coin(int) { return 1; }

int net_report_credit_use(int, int, int, int32_t, int32_t *, int32_t *) { return 1; }
