// The head of the walking machines' work records: the walking robot's and the stage-6 walker's
// records both start with it, so the walker hit handler and `robot_delete` serve them alike.
#pragma once
#include "stage/actor_legs.h"

#include <cstddef>

struct actor;
struct display_object;

struct robot_head {
  walker_work walker;       // life gauge (null: none), wobble counters, set word
  display_object *markers;  // last weak-point marker of the chain; null: none
};
static_assert(offsetof(robot_head, walker) == 0, "the hit handler reads the head at the work area's start");

// DELETE of the walking robot and the stage-6 walker: frees the life gauge and the marker chain.
void robot_delete(actor *a);
