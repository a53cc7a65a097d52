// Coins and credits: the board's coin counter becomes pending coins, pending coins become credits
// by the operator's coin options, and every coin goes to the sales tallies, the sales report and
// the bookkeeping. "MAIN LOOP" only (the I/O task and GAMEMAIN); no lock.
#pragma once
#include <cstdint>

constexpr int kCoinCreditMax = 99;
// A counter step above this in one frame is a counter restart (bus re-initialisation), not coins.
constexpr int kCoinMaxStep = 16;
// The sales value of one coin.
constexpr int kCoinValue = 420;

// Coin table of the test mode's coin settings: row -> {coins, credits}.
constexpr int kCoinTableRows = 32;
struct coin_rate {
  uint8_t coins, credits;
};
extern const coin_rate kCoinTable[kCoinTableRows];

// coin_options byte offsets (12 bytes in the settings block).
enum coin_option : int {
  kCoinFreePlay = 0,
  kCoinStock = 1,
  kCoinRow1 = 2,
  kCoinRow2 = 3,
  kCoinCoins1 = 4,
  kCoinCoins2 = 5,
  kCoinCredits1 = 6,
  kCoinCredits2 = 7,
  kCoinStartPrice = 8,
  kCoinContinuePrice = 9,
};

// Clears the pending coins, the credits and the counter memory and attaches the options of the
// settings block. The next coin_update takes the board's counter as its starting point.
void coin_init();
// Per-frame step of the I/O task: in game mode a SERVICE press gives one service credit, new
// counts of the board's counter become pending coins (tallied, reported, booked, with the coin
// sound); in every mode the counter is remembered.
void coin_update();
// Converts one purchase of pending coins into credits, at most once per call (GAMEMAIN, each frame).
void coin_convert();

uint8_t *coin_get_options();  // the 12 coin_options bytes of the settings block

int coin_get_coins(int slot);           // slot 0 (coin slot 1); 0 for any other slot
void coin_add_coins(int slot, int n);   // slot 0 only
void coin_reset_coins();
int coin_get_credits(int slot);         // the common stock for slot 0; 0 for any other slot
// Adds n (may be negative) to the one common credit stock, kept within 0..99.
void coin_add_credits(int slot, int n);
void coin_reset_credits();              // credits 0 and both sales tallies of coin slot 1 cleared

int coin_can_start();     // credits >= the start price
int coin_can_continue();  // credits >= the continue price
int coin_is_free_play();  // "FREE PLAY" byte

uint16_t coin_get_coins_slot1();
uint16_t coin_get_coins_slot2();  // always 0
uint16_t coin_get_credit_count();

// Reports n inserted coins to the sales report.
void coin_report_coins(int n);
// Reports the credits of a start (kind 0) or continue (kind 1) with the tallies of coin slot 1.
void coin_report_credit_use(int kind);
// The sales value of one credit: coins per purchase x 420 / credits per purchase, rounded.
int32_t coin_unit_value();

// Sales tallies of coin slots 1 (slot 0) and 2 (slot 1); other slots are ignored.
void coin_tally_add_coins(int slot, int n);
void coin_tally_add_service(int slot, int n);
void coin_tally_clear_coins(int slot);
void coin_tally_clear_service(int slot);
int32_t coin_tally_coins(int slot);
int32_t coin_tally_service(int slot);
