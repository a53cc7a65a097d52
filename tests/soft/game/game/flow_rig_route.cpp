// The rig's seam that starts a game further along the play order.
#include "tests/soft/game/game/flow_rig.h"

#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"
#include "stage/stage_table.h"

std::function<void()> flow_rig_route_seam(int pos) {
  return [pos, done = false]() mutable {
    game_flow *f = game_get_flow();
    if (done || f->top_state != kTopGame || f->sub_state != kPlayIntro || f->stages_ended != 0) return;
    done = true;
    // The stages before the position ended cleared, as a game that got there would have them.
    run_state *r = game_get_run_state();
    for (int k = 0; k < pos && stage_order_stage(k) >= 0; ++k) {
      f->stage_id = static_cast<int8_t>(stage_order_stage(k));
      r->stage_cleared = 1;
      area_status_record();
    }
    r->stage_cleared = 0;
    f->route_pos = static_cast<int8_t>(pos);
    f->stage_id = static_cast<int8_t>(stage_order_stage(pos));
    stage_intro_init();  // the intro starts over on the new stage (it has not stepped yet)
  };
}
