// The entry and select screen at the start of a game.
#pragma once
#include <cstdint>

constexpr int kEntryTags = 30;

void entry_screen_init();
int entry_screen_step();  // 1 done
int entry_select_title(int player);  // 1 when the player has nothing (more) to choose
void entry_notice_init();
int entry_notice_step();  // 1 done
void entry_wipe_init();
int entry_wipe_step(int frames);  // 1 done
void entry_spawn_dogtag(int tag);

// Tag k's centre for the one- or two-screen layout ({0, 0} outside 0..29).
struct entry_tag_pos {
  int x, y;
};
entry_tag_pos entry_tag_position(int k, bool two_screens);
// The notice lines of event e (1..8): Shift-JIS and English; both null for any other event.
struct event_lines_view {
  const char *japanese, *english;
};
const event_lines_view entry_event_lines(int e);

// The screen's state, for tests.
struct entry_view {
  int step, timer, notice_step, event, near_step;
  uint8_t chosen[4], tag[4];
  int taken_by[kEntryTags];
};
entry_view entry_get_view();
