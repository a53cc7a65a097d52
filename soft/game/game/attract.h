// The attract cycle, the credit display, the START lamps, the event schedule and the attract
// pages. "MAIN LOOP" only.
#pragma once
#include <cstdint>

struct event_entry;

// Attract sub-states (the game flow's sub-state in top state 3).
enum attract_sub_state : int32_t {
  kAttCycleStart = 0, kAttMaintenance = 1, kAttServerCheck = 2, kAttEventQuery = 3, kAttCycleSetup = 4,
  kAttMovieStart = 5, kAttMovie = 6, kAttTitle = 8, kAttLogo = 9, kAttStory = 11, kAttTop20 = 12,
  kAttBoard = 14,
};

int game_attract_step();  // 3 stay, 4 players started a game, 2 four cycles done
void attract_draw_coin_prompt();
void attract_drive_lamps();
uint8_t attract_lamp_byte(int frames);  // START lamps of the players who may join (bit 0x8 player 1)
void attract_draw_credits();
// The credit display's lines by the coin options: FREE PLAY, one COMMON line, or the INDEPENDENT
// credit line with both slots' coin lines; none for another stock value.
struct credit_line {
  int x, y;
  uint32_t flags;
  char text[24];
};
int attract_credit_lines(credit_line out[3]);  // the count

// The event schedule: asked once an hour (or when the running event ends) in the cycle's query
// state. It owns the answer buffer a query is given; a query still pending when the cycle moves
// on is polled to its end at the next visit.
struct event_schedule {
  uint32_t end_time;  // seconds since 1970
  uint8_t value;
  uint8_t query_step;  // 0 not sent, 1 waiting for the answer
  uint8_t state;       // 0 no event, 1 event running
  uint32_t last_query;
};
const event_schedule *game_get_event_schedule();
int game_query_event_schedule();  // 1 go on, 0 still waiting
int32_t game_get_event_value();   // the running event's value; 0 without one

// Pages: init, then a step per frame that returns 1 when the page is done.
void attract_warning_init();
int attract_warning_step();
void attract_logo_init();
int attract_logo_step();
void attract_title_init();
int attract_title_step();
void attract_story_init();
int attract_story_step();
// Line 0..11 of a region's warning notice; null for a region without one.
const char *attract_notice_line(char region, int line);
// The scope view: the plate three times over and the mask, centred at cx, rows 90..370.
void attract_scope_view(float cx, uint32_t plate_argb, uint32_t mask_argb);
int attract_logo_alpha();
int attract_story_text_y();
