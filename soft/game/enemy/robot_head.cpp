// DELETE shared by the walking machines: what their record head holds goes back to the lists.
#include "enemy/robot_head.h"

#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/boss_parts.h"

void robot_delete(actor *a) {
  robot_head *h = actor_work<robot_head>(a);
  if (h->walker.gauge) dlist_free_object(h->walker.gauge);
  h->walker.gauge = nullptr;
  parts_markers_delete_chain(h->markers);
  h->markers = nullptr;
}
