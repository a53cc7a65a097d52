// The coin and credit reports to the online library's sales report.
#include "net/net_report.h"

#include <algorithm>

#include "lud3lib/ludnet3.h"
#include "net/client.h"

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

// The library keeps unsent reports in its non-volatile counters, so a report goes to it whenever
// there is an instance, connected or not.
int net_report_coin(int n) {
  ludnet3_instance *inst = net_get_instance();
  if (!inst) return 1;
  const sale_article slot{1, n};
  return ludnet3_coin_throw(inst, &slot, 1);
}

int net_report_credit_use(int mode, int article, int credits, int32_t unit_value, int32_t *coin_tally,
                          int32_t *service_tally) {
  ludnet3_instance *inst = net_get_instance();
  if (!inst) return 1;
  net_credit_payment split[2];
  const int n = net_split_credit_use(mode, credits, unit_value, coin_tally, service_tally, split);
  const sale_article a{article, 1};
  sale_payment pay[2];
  for (int i = 0; i < n; ++i) pay[i] = {split[i].kind, split[i].value};
  return ludnet3_coin_consume(inst, &a, 1, pay, n);
}
