// The card holder's soldier record, the online service's totals, and the in-game card session.
#pragma once
#include <cstdint>

// The fields the card's record and the service's totals have in common, in their order.
struct soldier_fields {
  uint8_t local_version, online_flag, country_area, spare0;
  uint8_t name[5];
  uint8_t sex, age, home_area;
  uint16_t card_limit, play_count, continue_count, spare1;
  uint32_t clear_time, total_score;
  uint8_t rank, spare2[3];
  uint32_t hit_count, bullet_count, best_combo, criticals, damage_count, friends, kill_humans,
      kill_helis, kill_tanks, kill_vehicles;
};

struct soldier_record : soldier_fields {
  char card_id[16];
  uint8_t medals[32], service_medals[8], weapons[40];
};

// The same counters and flags as the online service keeps them for the card.
struct soldier_totals : soldier_fields {
  uint8_t medals[32], service_medals[8], weapons[40];
};

soldier_record *soldier_get(int p);       // null outside 0..3
soldier_totals *soldier_totals_get(int p);  // null outside 0..3
void soldier_clear(int p);
void soldier_totals_clear(int p);

// 1 when the cabinet's region uses cards ('J', 'A').
int cardsess_region_has_cards();
void cardsess_frame();  // the four players' card sessions, once per game frame
// The player's name as the card session draws it ("P1".."P4" without a card); the length drawn.
int player_draw_name(int player, int mode, uint32_t flags, uint32_t colour, int x, int y);
