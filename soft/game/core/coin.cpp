// Coins and credits.
#include "core/coin.h"

#include <algorithm>

#include "core/bookkeep.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/sound.h"
#include "io/input.h"
#include "net/net_report.h"

const coin_rate kCoinTable[kCoinTableRows] = {
    {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 1},  {2, 3},  {2, 5},  {3, 1},
    {3, 2}, {3, 4}, {4, 1}, {4, 3}, {4, 5}, {5, 1}, {5, 2}, {6, 1},  {6, 5},  {7, 1},  {7, 2},
    {8, 1}, {8, 3}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
};

namespace {
constexpr int kCoinSound = 6;

struct coin_state {
  uint16_t coins;     // pending, coin slot 1
  uint16_t last_raw;  // the board's counter at the previous update
  bool have_raw;      // last_raw holds a reading (false after coin_init)
  uint16_t credits;   // 0..99
  uint8_t *options;
};

coin_state g_coin{0, 0, false, 0, nullptr};
int32_t g_tally_coins[2], g_tally_service[2];

uint8_t *options() { return g_coin.options ? g_coin.options : cfg_get_block()->bytes + kCfgCoinOptions; }

void set_credits(int v) { g_coin.credits = static_cast<uint16_t>(std::clamp(v, 0, kCoinCreditMax)); }

bool tally_slot(int slot) { return slot == 0 || slot == 1; }
}  // namespace

void coin_init() {
  g_coin.coins = 0;
  g_coin.last_raw = 0;
  g_coin.have_raw = false;
  g_coin.credits = 0;
  g_coin.options = cfg_get_block()->bytes + kCfgCoinOptions;
}

void coin_update() {
  const uint16_t now = static_cast<uint16_t>(input_get_coin_count(0));
  if (g_coin.have_raw && sys_get_mode() == 1) {
    if (input_service_sw_pressed(0)) {
      if (g_coin.credits + 1 < 100) {
        set_credits(g_coin.credits + 1);
        coin_tally_add_service(0, 1);
        snd_play_se_always(kCoinSound);
        sys_log("coin: service credit, credits %u\n", static_cast<unsigned>(g_coin.credits));
      }
    }
    const int diff = static_cast<uint16_t>(now - g_coin.last_raw);
    if (diff > kCoinMaxStep) {
      sys_log("coin: counter went from %u to %u: a counter restart, no coins counted\n",
              static_cast<unsigned>(g_coin.last_raw), static_cast<unsigned>(now));
    } else if (diff != 0) {
      coin_add_coins(0, diff);
      coin_tally_add_coins(0, diff);
      coin_report_coins(diff);
      snd_play_se_always(kCoinSound);
      bookkeep_add_coins(diff);
      sys_log("coin: %d in, %u pending\n", diff, static_cast<unsigned>(g_coin.coins));
    }
  }
  g_coin.last_raw = now;
  g_coin.have_raw = true;
}

void coin_convert() {
  const uint8_t *o = options();
  const int need = o[kCoinCoins1], give = o[kCoinCredits1];
  if (need == 0 || give == 0) return;  // the settings load repairs these; never convert into nothing
  if (g_coin.coins < need) return;
  g_coin.coins = static_cast<uint16_t>(g_coin.coins - need);
  coin_add_credits(0, give);
  sys_log("coin: %d for %d credits, credits %u\n", need, give, static_cast<unsigned>(g_coin.credits));
}

uint8_t *coin_get_options() { return options(); }

int coin_get_coins(int slot) { return slot == 0 ? g_coin.coins : 0; }

void coin_add_coins(int slot, int n) {
  if (slot != 0) return;
  g_coin.coins = static_cast<uint16_t>(std::clamp(g_coin.coins + n, 0, 0xFFFF));
}

void coin_reset_coins() { g_coin.coins = 0; }

int coin_get_credits(int slot) { return slot == 0 ? g_coin.credits : 0; }

void coin_add_credits(int, int n) { set_credits(g_coin.credits + n); }

void coin_reset_credits() {
  g_coin.credits = 0;
  g_tally_coins[0] = 0;
  g_tally_service[0] = 0;
}

int coin_can_start() { return g_coin.credits >= options()[kCoinStartPrice]; }
int coin_can_continue() { return g_coin.credits >= options()[kCoinContinuePrice]; }
int coin_is_free_play() { return options()[kCoinFreePlay]; }

uint16_t coin_get_coins_slot1() { return g_coin.coins; }
uint16_t coin_get_coins_slot2() { return 0; }
uint16_t coin_get_credit_count() { return g_coin.credits; }

void coin_report_coins(int n) { net_report_coin(n); }

int32_t coin_unit_value() {
  const uint8_t *o = options();
  const int coins = o[kCoinCoins1], credits = o[kCoinCredits1];
  if (credits == 0) return coins * kCoinValue;
  return (coins * kCoinValue + credits / 2) / credits;
}

void coin_report_credit_use(int kind) {
  const uint8_t *o = options();
  const int credits = kind == 0 ? o[kCoinStartPrice] : o[kCoinContinuePrice];
  const int mode = o[kCoinFreePlay] ? 2 : 1;
  net_report_credit_use(mode, kind == 0 ? 1 : 2, credits, coin_unit_value(), &g_tally_coins[0], &g_tally_service[0]);
}

void coin_tally_add_coins(int slot, int n) {
  if (tally_slot(slot)) g_tally_coins[slot] += n;
}
void coin_tally_add_service(int slot, int n) {
  if (tally_slot(slot)) g_tally_service[slot] += n;
}
void coin_tally_clear_coins(int slot) {
  if (tally_slot(slot)) g_tally_coins[slot] = 0;
}
void coin_tally_clear_service(int slot) {
  if (tally_slot(slot)) g_tally_service[slot] = 0;
}
int32_t coin_tally_coins(int slot) { return tally_slot(slot) ? g_tally_coins[slot] : 0; }
int32_t coin_tally_service(int slot) { return tally_slot(slot) ? g_tally_service[slot] : 0; }
