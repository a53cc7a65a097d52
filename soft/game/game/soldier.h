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

// The user data exchanged with the service: the totals as 152 little-endian bytes.
constexpr int kSoldierTotalsBytes = 152;
constexpr int kSoldierMaxRank = 18;

soldier_record *soldier_get(int p);       // null outside 0..3
soldier_totals *soldier_totals_get(int p);  // null outside 0..3
int soldier_card_slot(int p);             // 3 - p
void soldier_clear(int p);
void soldier_totals_clear(int p);
void soldier_clear_counters(int p);
// The card's data area of the player's slot into the record and back.
void soldier_read_card(int p);
void soldier_new_card_defaults(int p);
void soldier_write_card(int p);
void soldier_write_identity(int p);
void soldier_write_area_only(int p);
// A game's statistics into the card record or the totals, and the card into the totals.
void soldier_add_stage(int p);
void soldier_totals_add_stage(int p);
void soldier_totals_merge(int p);
// 1 when the record's card id is sixteen ASCII digits that are not all '0'.
int soldier_has_number(const soldier_record *r);

// The 152-byte layout. Decoding bounds what would index (rank to 18) and counts every non-zero
// flag byte as 1; texts and codes are kept as sent.
void soldier_totals_encode(const soldier_totals *t, uint8_t out[kSoldierTotalsBytes]);
void soldier_totals_decode(const uint8_t in[kSoldierTotalsBytes], soldier_totals *t);
// The upload record of player p: identity from the card record, counters and flags from the totals.
void soldier_upload_record(int p, uint8_t out[kSoldierTotalsBytes]);

// 1 when the cabinet's region uses cards ('J', 'A').
int cardsess_region_has_cards();
void cardsess_frame();  // the four players' card sessions, once per game frame

// The player's display name: with title 253 the card's name, else the title's text for the
// language. The text is kept per player until the next call.
const char *player_name_text(int p);
const char *player_name_text_ex(int p, int title);
// Draw the player's name (title: the slot's, or the given one); the length drawn.
int player_draw_name(int player, int mode, uint32_t flags, uint32_t colour, int x, int y);
int player_draw_name_ex(int player, int title, int mode, uint32_t flags, uint32_t colour, int x, int y);
