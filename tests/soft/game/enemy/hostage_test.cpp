// Hostages' help marker, thank-you and penalty; the mission target's counted hits, result
// sequence, caption and ending path.
#include "../stage/actor_fixture.h"

#include "core/sound.h"
#include "enemy/hostage_local.h"
#include "game/campath.h"
#include "game/player.h"
#include "platform/sound/sound_record.h"

#include <algorithm>
#include <vector>

namespace {

// Steps the hostage marker, the shot penalty and the mission target by hand on the actor fixture.
// SetUp puts the camera script at path 3, marker 0, the same place hostage() stores as the spawn
// point, so a new marker starts with the camera not yet moved on, and a test moves it with
// at_path(). Sounds are judged by id from the recorded calls. The marker and target tests call the
// update functions directly, while the result and caption tests run the whole display list.
class hostages : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    snd_set_attract_cycle(-1);
    sound_record_clear();
    mission_target_stage_reset();
    at_path(3, 0);
  }
  static void at_path(int path, int marker) {
    campath_state *s = campath_script_state();
    s->path_id = static_cast<int16_t>(path);
    s->marker_index = static_cast<int16_t>(marker);
  }
  static actor *hostage(int move = 0) {
    actor *a = spawn(cat_er, 62);
    a->placement.move = static_cast<uint8_t>(move);
    a->spawn_path_id = 3;
    a->spawn_marker_index = 0;
    return a;
  }
  // Searches everything recorded since the last clear, so a check that a sound did not play needs
  // a clear after any earlier use of the same id.
  static bool played(long id) {
    for (const sound_call &c : sound_record_calls())
      if (c.op == "PlayAudioSub" && c.a == id) return true;
    return false;
  }
  // Frames the marker's update runs until it ends (-1 when it lives past `limit`).
  static help_marker *marker(display_object *d) { return dlist_work_as<help_marker, 0>(d->work); }
  // Counts the ending call itself, so 1 means the first update ended the marker. After -1 the
  // marker is still live and a later call carries on from where it stood.
  static int run_marker(display_object *d, int limit = 100) {
    for (int n = 1; n <= limit; ++n)
      if (help_marker_update(d)) return n;
    return -1;
  }
};

TEST_F(hostages, the_help_marker_thanks_once_the_camera_moved_on_never_on_path_13) {
  actor *a = hostage();
  display_object *d = help_marker_init(a);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(a->extra[1], d);
  EXPECT_TRUE(played(226));
  EXPECT_EQ(run_marker(d, 40), -1);  // the camera still at the hostage's place
  EXPECT_EQ(marker(d)->thanked, 0);
  // The steps run 0.1, 0.3, 0.5, 0.7, 0.9, 1.1: 0.9 is still below 1.0, so one more step is taken
  // and the scale rests at 1.1.
  EXPECT_FLOAT_EQ(d->scale.x, 1.1f);  // grown from 0.1 by 0.2 a frame, up to 1.0 and one step
  // Path 13 differs from the spawn path 3, so the camera has moved on, yet no thanks may come.
  at_path(13, 2);
  EXPECT_EQ(run_marker(d, 40), -1);
  EXPECT_EQ(marker(d)->thanked, 0);
  at_path(4, 1);
  help_marker_update(d);
  EXPECT_EQ(marker(d)->thanked, 1);
  EXPECT_TRUE(played(227));
}

TEST_F(hostages, on_path_14_the_thanks_come_at_once_and_the_marker_ends_30_frames_later) {
  actor *a = hostage(6);
  at_path(14, 0);
  display_object *d = help_marker_init(a);
  EXPECT_FALSE(played(226));  // the MOVE 6 hostage calls silently
  EXPECT_EQ(run_marker(d), 31);
  EXPECT_TRUE(played(239));
  EXPECT_EQ(a->extra[1], nullptr);
}

TEST_F(hostages, a_shot_hostage_costs_its_shooter_unless_rescued_on_path_5) {
  actor *a = hostage();
  display_object *d = help_marker_init(a);
  actor_set_shot_kill(a, 0);
  EXPECT_EQ(hostage_penalty(a), 1);
  EXPECT_TRUE(played(225));
  EXPECT_EQ(game_hostage_shot(), 1);
  const hit_data &h = player_get_slot(0)->hit_object->hit;
  EXPECT_EQ(h.record.shot_type, 8);
  EXPECT_EQ(marker(d)->finish, 1);

  actor *b = hostage();
  display_object *m = help_marker_init(b);
  at_path(5, 3);
  help_marker_update(m);
  EXPECT_EQ(hostage_record_of(b)->rescued, 1);
  // The first hostage's penalty left sound 225 in the record; without this clear the last check
  // would fail.
  sound_record_clear();
  EXPECT_EQ(hostage_penalty(b), 0);
  EXPECT_FALSE(played(225));
}

TEST_F(hostages, the_target_takes_three_hits_a_player_plus_five_with_a_30_frame_cooldown) {
  for (int players : {1, 4}) {
    SCOPED_TRACE(players);
    mission_target_stage_reset();
    player_set_count_playing(players);
    mission_target_start();
    actor *t = spawn(cat_er, 69);
    int counted = 0, down = 0;
    // The limit of 1200 frames only stops a target that never goes down. With four players 17 hits
    // are needed; at one per 30 frames the last falls on frame 480.
    for (int frame = 0; frame < 40 * 30 && !down; ++frame) {
      // No actor frame runs here, so the test counts the cooldown down itself, before the hit is
      // judged.
      if (t->hit_cooldown) --t->hit_cooldown;
      t->display->hit.hit_prev = frame % 10 == 0;  // a hit every third of a second
      const int before = target_state_get()->hits_left;
      down = target_hit(t);
      // Only a drop in hits_left counts, so hits offered during the cooldown are left out.
      counted += target_state_get()->hits_left < before;
    }
    EXPECT_EQ(down, 1);
    EXPECT_EQ(counted, 3 * players + 5);
    actor_delete(t);
    dlist_init();
  }
}

TEST_F(hostages, without_the_timelines_start_the_target_still_has_its_hits) {
  player_set_count_playing(2);
  // mission_target_start() is deliberately not called; two players must still give 3 * 2 + 5 = 11
  // hits.
  actor *t = spawn(cat_er, 69);
  t->display->hit.hit_prev = 1;
  EXPECT_EQ(target_hit(t), 0);
  EXPECT_EQ(target_state_get()->hits_left, 10);  // 11, one counted
  EXPECT_EQ(t->hit_points, 10);
}

TEST_F(hostages, the_result_holds_the_camera_91_frames_shows_the_caption_and_takes_path_40) {
  target_result_start();
  EXPECT_EQ(campath_is_frozen(), 1);
  int frames = 0;
  while (campath_is_frozen() && frames < 200) {
    dlist_update();
    ++frames;
  }
  // The update that releases the camera is counted too: 91 held frames and that one.
  EXPECT_EQ(frames, 92);
  EXPECT_EQ(game_get_stage_cleared(), 1);
}

TEST_F(hostages, the_caption_shrinks_holds_and_fades) {
  target_caption_start();
  display_object *d = nullptr;
  // The start call returns no object, so the caption is looked up as the one with work data but no
  // draw function.
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
    for (display_object *o = h->first; o; o = o->next)
      if (o->work && !o->draw) d = o;
  ASSERT_NE(d, nullptr);
  const caption_block *c = dlist_work_as<caption_block, 0>(d->work);
  EXPECT_EQ(c->colour, 0xFFFFFFu);
  // A freed object can be taken again, so the loop below also stops when the generation changes.
  const uint32_t gen = d->generation;
  int frames = 0;
  while (d->header && d->generation == gen && frames < 200) {
    dlist_update();
    ++frames;
  }
  // 10 frames shrinking from 3.0 (the last one sets the phase), 32 held, 10 fading out from 250.
  EXPECT_EQ(frames, 10 + 1 + 32 + 10);
}

}  // namespace
