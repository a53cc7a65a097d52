// Area progress: the cease-fire flag and the area-progress ("ap") actors.
#pragma once

struct actor;

int area_cease_fire();  // 1 while hits and kills do not count
void actor_set_ceasefire();  // until the next area-progress reset
void area_progress_reset();
// "ap" kind rows 0..3.
void ap_init(actor *a);
void ap_main(actor *a);
int actor_area_may_advance();  // 1 when the camera may leave the current area
