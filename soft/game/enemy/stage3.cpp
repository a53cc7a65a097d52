// Stage 3 ("SNOW VILLAGE 2"): the timeline, and the end in area 14 on a camera hold.
#include "core/sound.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/campath.h"
#include "game/hud.h"
#include "game/player.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"

namespace {
// Runs the timeline each frame and, once the camera is in area 14, blocks the area until the
// marker is reached. The camera path is then frozen for a short hold, released, and the stage
// reported cleared and ended. The phase tests follow one another without else, so a phase set in
// one is acted on in the same frame.
struct stage3_state {
  uint32_t hold;
  uint8_t phase;  // 0 playing, 1 holding, 2 over
  uint32_t timeline_done;
};
stage3_state g_s3{};

void old_actors_out() {
  actor_delete_old_by_id(3, -1);
  actor_delete_old_by_id(5, -1);
}
void music_change() {
  snd_play_bgm_ex(-10, 0, 0);
  snd_play_se(36);
}

constexpr stage_event kTimeline[] = {
    {0, 0, -1, -1, 1, 0, 0, 46, -1, 0, nullptr},
    {0, 5, -1, -1, 2, 0, 0, 0, 42, 60, nullptr},
    {1, 0, -1, -1, 4, 0, 0, 0, -1, 0, old_actors_out},
    {4, 1, -1, -1, 8, 0, 0, 0, -1, 0, hud_warn4_start},
    {11, 1, -1, -1, 16, 0, 0, 0, -1, 0, music_change},
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};
}  // namespace

void stage3_init() { g_s3 = stage3_state{}; }

void stage3_frame() {
  stage_script_timeline(kTimeline, &g_s3.timeline_done);
  const stage_progress p = actor_stage_progress();
  if (g_s3.phase == 0 && p.cur_area == 14) {
    actor_area_block();
    if (p.marker_distance == 0) {
      campath_freeze();
      g_s3.hold = 0;
      g_s3.phase = 1;
      stage_trace("script 3 hold");
    }
  }
  // Compares the old count, so the hold ends at the 32nd test, when hold was 31, and the trace
  // prints 32.
  if (g_s3.phase == 1 && g_s3.hold++ > 30) {
    campath_unfreeze();
    g_s3.phase = 2;
    stage_trace("script 3 end_phase 2 after %u", g_s3.hold);
  }
  if (g_s3.phase == 2) {
    game_set_stage_cleared();
    game_set_stage_end();
  }
}
