// Area progress: the block the camera path asks before it leaves a waiting marker, the area-clear
// tests, the area-progress ("ap") actors that drive the block, and the cease-fire flag.
#pragma once
#include <cstdint>

struct actor;
struct actor_kind;

struct area_progress_block {
  int32_t mode;  // 0 none active, 1 a gate object, 2 a hold object
  int32_t may_advance;
  int32_t force, block;
  int32_t cease_fire;
  int32_t target_id, count_limit, count;
  int32_t duration, timer;
};
area_progress_block *area_progress();

void area_progress_reset();  // stage start, stage-intro load and every area change
int actor_area_may_advance();
int actor_area_clear();          // mode 0
int actor_area_clear_objects();  // mode 1
int actor_area_clear_mode(int mode);
int actor_get_ceasefire();
int area_cease_fire();  // the same: 1 while hits and kills do not count
void actor_set_ceasefire();  // until the next area-progress reset or a gate says otherwise
void actor_area_force_next();
void actor_area_block();

// "ap" kind rows 0..3: INIT ap_init, MAIN runs the row's kind (setup and frame routine).
extern const actor_kind ap_kinds[4];
void ap_init(actor *a);
void ap_setup_gate(actor *a);
void ap_frame_gate(actor *a);
void ap_setup_hold(actor *a);
void ap_frame_hold(actor *a);
int ap_count_step();
