// A stage script under test: the actor fixture on a stage id, with the camera's progress set by
// hand and the stage-end flags and recorded sounds cleared.
#pragma once
#include "../stage/actor_fixture.h"

#include "game/game_flow.h"
#include "game/player.h"
#include "platform/sound/sound_record.h"
#include "stage/enemy_set.h"

class stage_script_test : public actor_test {
protected:
  void begin(int stage_id) {
    game_get_flow()->stage_id = static_cast<int8_t>(stage_id);
    run_state *r = game_get_run_state();
    r->stage_end = r->stage_cleared = r->run_finished = 0;
    r->timeout_end = 0;
    r->camera_frozen = 0;
    area_progress_reset();
    sound_record_reset();
  }
  void TearDown() override {
    begin(0);
    actor_area()->area_marker = 0;
    actor_area()->path_id = 0;
    actor_set_boss_phase(0);
    actor_test::TearDown();
  }
  // The camera on a path, its next marker's area, frames in the area and distance (key units).
  static void at(int path, int area, int frame, float distance) {
    actor_area()->path_id = static_cast<int16_t>(path);
    actor_area()->area_marker = static_cast<uint8_t>(area);
    campath_set_area_frames(frame);
    campath_script_state()->distance = distance;
  }
  static int played(long id, const char *op = "PlayAudioSub") {
    int n = 0;
    for (const sound_call &c : sound_record_calls()) n += c.op == op && c.a == id;
    return n;
  }
};
