// Records of the hostage, its help marker and the mission target, their motion programs, for
// their code and the stage-13 figure's, and for tests.
#pragma once
#include "enemy/enemy.h"
#include "enemy/soldier_local.h"
#include "gfx/dlist.h"

#include <cstdint>
#include <initializer_list>

// A program over one motion: frame spans each ending with its result code (end 0: the motion's
// last frame). After the last span the program ends (`loop` 0) or starts over (`loop` 1).
struct prog_span {
  int code, first, last;
};
constexpr soldier_prog one_motion_prog(const char *motion, int posture, std::initializer_list<prog_span> spans,
                                       int loop, motion_done_fn done = nullptr) {
  soldier_prog p{};
  int n = 0;
  for (const prog_span &sp : spans) {
    p.steps[n] = motion_step{static_cast<int8_t>(sp.code), 0, 0, 0, 1.0f, static_cast<int16_t>(sp.first),
                             static_cast<int16_t>(sp.last), -1, done, nullptr, motion};
    p.postures[n++] = posture;
  }
  if (loop && n) p.steps[n - 1].next = 0;
  for (int k = n; k <= soldier_prog_steps; ++k) p.postures[k] = -1;
  return p;
}
// The whole motion once, or looping, with one result code.
constexpr soldier_prog whole_motion_prog(const char *motion, int posture, int code, int loop,
                                         motion_done_fn done = nullptr) {
  return one_motion_prog(motion, posture, {{code, 0, 0}}, loop, done);
}

// A display object with a zeroed kind-0 work block; null when either pool is out.
display_object *create_with_work(dlist_update_fn update, dlist_draw_fn draw);

struct actor;
struct display_object;

struct hostage_record {
  thrown_state thrown;  // the script player leads every figure's record
  int32_t rescued;      // a rescued hostage may be shot without penalty
};

// The help marker's work block: the finish byte first, as every marker's.
struct help_marker {
  uint8_t finish, thanked;
  int32_t count;
  actor *owner;
  uint32_t generation;
};

struct result_block {
  int32_t count;
};
struct caption_block {
  int32_t count;
  uint32_t colour;  // 24-bit RGB
  float scale;
  uint8_t phase, alpha;
};

struct target_state {
  uint8_t hits_left, phase, head_hits;
  uint8_t started;  // mission_target_start ran since the stage start
};

hostage_record *hostage_record_of(actor *a);
display_object *help_marker_init(actor *hostage);
int32_t help_marker_update(display_object *d);
int hostage_penalty(actor *a);  // 1 when the shot cost the player
target_state *target_state_get();
int target_hits_start();  // the hits the target starts with (the timeline's, else 3 x players + 5)
void target_result_start();
void target_end_path();
void target_caption_start();
