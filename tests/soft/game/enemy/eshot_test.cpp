// Enemy shots and tracers over a small collision scene: a wall, the player's box, real display
// objects and hit volumes, recorded effects and sounds.
#include "../stage/actor_fixture.h"

#include "core/sound.h"
#include "enemy/eshot_local.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "platform/sound/sound_record.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "tools/datakit/hit_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fires enemy shots and tracers into a small fixed scene and checks how long they fly, what they
// strike and which sounds and effects they leave. A test calls a spawner, picks the new object out
// of the display lists with newest() or tracer(), and steps it with fly(), which runs frame()
// until the object is freed. The results are then read from the player's hit record, the recorded
// sounds and the recorded effects. A wall has to be placed before the frames that should meet it,
// and one shot must be gone before the next is fired, because newest() accepts only a single shot
// in flight.
class eshots : public actor_test {
protected:
  std::vector<uint8_t> walls;
  display_object *wall = nullptr;
  actor *owner = nullptr;
  const vec3 muzzle{0, 1.5f, 20};
  const vec3 eye{0, 1.5f, 0};

  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    hit_event_pool_reset();
    gfx_get_display()->total_width = 1280;
    const pose cam{{0, 1.5f, 10}, {0, 0, 0}};  // behind the player, looking along -z
    gfx_set_camera_pose(&cam, camera_id{0});
    player_set_position(0, &eye);
    game_get_flow()->stage_id = 3;
    actor_area()->path_id = 1;
    eshot_stage_reset();
    eshot_reset_marked_shot();
    snd_set_attract_cycle(-1);
    sound_record_clear();
    kit_hit_mesh m;
    m.handle = 1;
    m.tris = kit_box_tris(5, 5, 0.2f);
    walls = kit_hit_data({m});
    owner = spawn(cat_er, 0);
    owner->used = 1;
  }

  // A wall across the line of fire at z.
  void put_wall(float z) {
    wall = dlist_create_object(nullptr, nullptr, nullptr);
    wall->position = {0, 1.5f, z};
    ASSERT_EQ(hit_bind_mesh_from(wall, walls.data(), walls.size(), 1), 1);
  }
  bool box = false;  // the player's class-5 box (tracking shots cross it at their end)
  // One game frame: hit flags roll over, the player's box is published, objects update.
  void frame() {
    // The roll-over comes first, so a hit made during this frame's updates is still in hit_now
    // when the frame ends and in hit_prev one frame later. The box has to be added before
    // dlist_update, or the shots would sweep through an empty scene.
    hit_frame_end();
    display_object *p = player_get_slot(0)->hit_object;
    if (!box) {
      dlist_update();
      return;
    }
    const vec3 half{0.4f, 0.4f, 0.4f}, rot{0, 0, 0};
    hit_event_add(p, &p->position, &rot, 0, 0, hit_class_no_player_shots, 1, 0, &half, 0.0f);
    p->hit.hittable = 1;
    // The radius has to enclose the box: its corners lie 0.4 x sqrt(3) = 0.69 from the centre,
    // within 1.0.
    p->hit.bounding_radius = 1.0f;
    dlist_update();
  }
  // A freed object's slot can be taken by a new one, so a non-null header alone proves nothing;
  // the generation must match as well.
  static bool alive(const display_object *d, uint32_t gen) { return d->header && d->generation == gen; }
  // Frames until the newest object is freed (-1 when it lives on past `limit`).
  int fly(display_object *d, int limit = 400) {
    const uint32_t gen = d->generation;
    for (int n = 1; n <= limit; ++n) {
      frame();
      // The count includes the update that frees the object, so a shot of 43 flown frames returns
      // 44.
      if (!alive(d, gen)) return n;
    }
    return -1;
  }
  // The one shot in flight.
  static display_object *newest() {
    display_object *found = nullptr;
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      for (display_object *o = h->first; o; o = o->next)
        if (eshot_of(o)) {
          // A second shot in flight fails the test here, since the caller could not tell which of
          // the two it got.
          EXPECT_EQ(found, nullptr);
          found = o;
        }
    return found;
  }
  static display_object *tracer() {
    display_object *found = nullptr;
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      for (display_object *o = h->first; o; o = o->next)
        if (o->update == tracer_update) found = o;
    return found;
  }
  static bool player_hit(int kind) {
    const hit_data &h = player_get_slot(0)->hit_object->hit;
    // Either flag counts, because a hit moves from hit_now to hit_prev when the next frame begins,
    // and fly() may return on that later frame.
    return (h.hit_now || h.hit_prev) && h.record.shot_type == kind;
  }
  static void clear_player_hit() {
    hit_data &h = player_get_slot(0)->hit_object->hit;
    // Clearing shot_type alone would not do: 0 is itself the kind a tracking bullet leaves, so the
    // flags are what tell a hit from no hit.
    h.hit_now = h.hit_prev = 0;
    h.record.shot_type = 0;
  }
  static std::vector<long> sounds() {
    std::vector<long> out;
    for (const sound_call &c : sound_record_calls())
      if (c.op == "PlayAudioSub") out.push_back(c.a);
    return out;
  }
  static int fx_count(const char *name) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, name) == 0) ++n;
    return n;
  }
};

using spawner = void (*)(actor *, int, const vec3 *, const vec3 *, int);

TEST_F(eshots, rockets_and_bombs_arrive_after_their_frames_from_any_distance_and_hit) {
  struct row {
    spawner fire;
    int frames, kind;
  } rows[] = {
      {eshot_fire_rocket, 43, 2},        {eshot_fire_rocket_fast, 18, 2},  {eshot_fire_rocket_short, 28, 2},
      {eshot_fire_rocket_curve_a, 43, 2}, {eshot_fire_rocket_slow, 78, 2}, {eshot_throw_bomb, 60, 4},
      {eshot_drop_bomb_slow, 100, 4},    {eshot_throw_grenade, 60, 4},
  };
  // The same frame count is expected at 2 and at 40 units, so the speed of these shots follows
  // from the distance and not the other way round.
  for (const row &r : rows)
    for (float dist : {2.0f, 40.0f}) {
      SCOPED_TRACE(testing::Message() << r.frames << " at " << dist);
      clear_player_hit();
      const vec3 from{0, 1.5f, -dist};
      r.fire(owner, 0, &from, nullptr, 1);
      display_object *d = newest();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(fly(d) - 1, r.frames);  // the arrival is the update after the last flown frame
      EXPECT_TRUE(player_hit(r.kind));
    }
  // Eight spawners at two distances make 16 arrivals with one impact each; the effect record is
  // not cleared between rows.
  EXPECT_EQ(fx_count("impact"), 16);
}

TEST_F(eshots, bullet_speed_follows_caps_mark_misses_and_the_helicopter_path) {
  // pre: the speed the difficulty factor multiplies (0: frames given); cap 2.4 after the factor.
  struct row {
    float speed, dist;
    int hits, marked, stage, path;
    float pre;
    int frames;
  } rows[] = {
      {0.5f, 60, 1, 0, 3, 1, 0.5f, 0},
      {3.0f, 200, 1, 0, 3, 1, 1.6f, 0},  // 1.6 before the factor
      {3.0f, 100, 1, 1, 3, 1, 0, 39},    // marked: 1.6 x 1.6, no factor, no cap
      {0.5f, 20, 1, 1, 3, 1, 0, 30},     // at least 30
      {0.1f, 20, 0, 0, 3, 1, 0.1f * 1.005f, 0},  // a miss
      {0.1f, 30, 1, 0, 12, 2, 0.25f, 0},          // stage 12 on path 2: 2.5 times
      {0.01f, 40, 1, 0, 3, 1, 0, 250},            // thousands of frames held at 250
  };
  for (const row &r : rows) {
    game_get_flow()->stage_id = static_cast<int8_t>(r.stage);
    actor_area()->path_id = static_cast<int16_t>(r.path);
    owner->marked_shot = static_cast<uint8_t>(r.marked);
    float f = 0;
    diff_bullet_speed(&f);
    // With a factor of 1 the first row gives 60 / 0.5 = 120 frames and the stage 12 row 30 / 0.25
    // = 120. The cap takes hold in the second row once the factor passes 1.5, as 1.6 x 1.5 = 2.4.
    // The marked rows give their frames outright: 100 / 2.56 = 39, while 20 / 0.8 = 25 is raised
    // to 30.
    const int want = r.pre > 0 ? static_cast<int>(r.dist / std::min(r.pre * f, 2.4f)) : r.frames;
    SCOPED_TRACE(testing::Message() << want << " f " << f);
    const vec3 from{0, 1.5f, -r.dist};
    eshot_fire_tracking(owner, 0, 0, &from, &eye, r.speed, r.hits);
    display_object *d = newest();
    ASSERT_NE(d, nullptr);
    // One frame of slack covers the truncation to whole frames, where float rounding can fall on
    // either side.
    EXPECT_NEAR(eshot_of(d)->frames, want, 1);
    // Only the frame count set at firing matters here, so the shot is freed unflown to leave the
    // lists empty for the next row.
    dlist_free_object(d);
  }
}

TEST_F(eshots, a_tracking_bullet_to_hit_arrives_and_costs_the_player) {
  const vec3 from{0, 1.5f, -10};
  eshot_fire_tracking(owner, 0, 0, &from, nullptr, 0.25f, 1);
  display_object *d = newest();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->list_id, dlist_id_flashes);
  EXPECT_EQ(fly(d), eshot_of(d)->frames + 1);
  EXPECT_TRUE(player_hit(0));
}

TEST_F(eshots, a_straight_bullet_costs_a_life_by_crossing_the_box_and_a_wall_stops_it) {
  // A straight bullet hurts only by crossing a volume, so the player's box must be published on
  // each frame; the tracking bullet in the test above hits without it.
  box = true;
  const vec3 from{0, 1.5f, -10};
  eshot_fire(owner, 0, 0, &from, nullptr, 0.5f, 1);
  ASSERT_GT(fly(newest()), 15);
  EXPECT_TRUE(player_hit(shot_type_enemy));

  clear_player_hit();
  put_wall(-9.0f);
  eshot_fire(owner, 0, 0, &from, nullptr, 0.5f, 1);
  EXPECT_EQ(fly(newest()), 2);  // struck in its first sweep, removed in the next update
  // The strike set hit_now in the first frame, and the second frame's roll-over moved it to
  // hit_prev before the bullet was removed.
  EXPECT_EQ(wall->hit.hit_prev, 1);
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(player_hit(shot_type_enemy));
}

TEST_F(eshots, a_miss_whizzes_once_never_hurts_and_every_fourth_is_dropped_unseen) {
  const vec3 from{0.1f, 1.5f, -10};
  eshot_fire(owner, 0, 0, &from, nullptr, 0.3f, 0);  // shot 0: a multiple of 4
  EXPECT_EQ(fly(newest()), 1);
  eshot_fire(owner, 0, 0, &from, nullptr, 0.3f, 0);
  fly(newest());
  std::vector<long> whiz;
  for (long s : sounds())
    if (s >= 79 && s <= 86) whiz.push_back(s);
  // Both misses have been fired by now, so a single whiz also shows that the dropped one made no
  // sound.
  EXPECT_EQ(whiz.size(), 1u);
  EXPECT_FALSE(player_hit(shot_type_enemy));
  EXPECT_FALSE(player_hit(0));
}

TEST_F(eshots, a_marked_shot_is_seen_at_once_and_near_within_0_8) {
  owner->marked_shot = 1;
  const vec3 from{0, 1.5f, -10};
  eshot_fire_tracking(owner, 0, 0, &from, nullptr, 0.2f, 1);
  frame();
  EXPECT_EQ(eshot_marked_shot_fired(), 1);
  // Marked shots fly at 1.6 times their speed, here 0.32 a frame, so the ten units take about 31
  // frames and the shot is still far off after one.
  EXPECT_EQ(eshot_lesson_shot_near(), 0);
  fly(newest());
  EXPECT_EQ(eshot_lesson_shot_near(), 1);
  eshot_reset_marked_shot();
  EXPECT_EQ(eshot_marked_shot_fired(), 0);
}

TEST_F(eshots, an_owner_freed_or_reused_no_longer_marks_its_shots) {
  owner->marked_shot = 1;
  const vec3 from{0, 1.5f, -10};
  eshot_fire_tracking(owner, 0, 0, &from, nullptr, 0.2f, 1);
  display_object *d = newest();
  actor_delete(owner);
  actor *other = spawn(cat_er, 0);  // the same record, another placement
  ASSERT_EQ(other, owner);
  // The pointer is the same and the new occupant is marked too, so only a check of who holds the
  // record can keep the old shot from counting.
  other->placement.id = 7;
  other->marked_shot = 1;
  fly(d);
  EXPECT_EQ(eshot_marked_shot_fired(), 0);
}

TEST_F(eshots, a_shot_down_rocket_sounds_by_side_and_a_bullet_goes_silently) {
  const vec3 from{0, 1.5f, -30};
  eshot_fire_rocket(owner, 0, &from, nullptr, 1);
  display_object *d = newest();
  frame();
  d->hit.hit_now = 1;  // a player shot this frame; read in the next
  EXPECT_EQ(fly(d), 2);
  const std::vector<long> s = sounds();
  EXPECT_TRUE(std::find(s.begin(), s.end(), 214) != s.end());  // far, side clear
  EXPECT_FALSE(player_hit(2));

  sound_record_clear();
  eshot_fire(owner, 2, 0, &from, nullptr, 0.5f, 0);  // row 2 is shootable
  d = newest();
  frame();
  d->hit.hit_now = 1;
  fly(d);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(eshots, stage_6_bullets_ease_in) {
  const vec3 from{0, 1.5f, -30};
  for (int stage : {3, 6}) {
    game_get_flow()->stage_id = static_cast<int8_t>(stage);
    eshot_fire_tracking(owner, 0, 0, &from, nullptr, 0.5f, 1);
    display_object *d = newest();
    const float f = static_cast<float>(eshot_of(d)->frames), n = 19.0f;  // after 20 updates
    for (int i = 0; i < 20; ++i) frame();
    // Both curves start at 1 and reach 0 at n = f, but the sine runs ahead in between. With 60
    // frames, stage 3 is at 1 - 19/60 = 0.68 of the distance, z = -20.5, and stage 6 at 0.52, z =
    // -15.7.
    const float k = stage == 3 ? 1.0f - n / f : 1.0f - std::sin(n * 3.14159265f / (2.0f * f));
    EXPECT_NEAR(d->position.z, -30.0f * k, 0.05f) << stage;
    fly(d);
  }
}

TEST_F(eshots, without_a_target_a_shot_needs_a_point_and_never_hits) {
  const int before = dlist_free_object_count();
  const vec3 from{0, 1.5f, -10};
  eshot_fire_rocket(owner, -1, &from, nullptr, 1);
  EXPECT_EQ(dlist_free_object_count(), before);
  // The point given is the player's own position, so the rocket flies its usual 43 frames to
  // exactly that spot and still must not hit.
  eshot_fire_rocket(owner, -1, &from, &eye, 1);
  EXPECT_EQ(fly(newest()) - 1, 43);
  EXPECT_FALSE(player_hit(2));
}

TEST_F(eshots, an_empty_pool_creates_nothing_and_still_counts_the_lesson_rocket) {
  std::vector<display_object *> held;
  while (display_object *o = dlist_create_object(nullptr, nullptr, nullptr)) held.push_back(o);
  const vec3 from{0, 1.5f, -10};
  eshot_fire_rocket_lesson(owner, 0, &from, nullptr, 1);
  EXPECT_EQ(eshot_fire_rpg(owner, 0, &from, nullptr, 1), 0);
  // The lesson rocket is counted although no object could be made for it, and the failed rpg call
  // adds nothing to that count.
  EXPECT_EQ(eshot_lesson_rockets(), 1);
  for (display_object *o : held) dlist_free_object(o);
  EXPECT_EQ(eshot_fire_rpg(owner, 0, &from, nullptr, 1), 1);
}

TEST_F(eshots, types_outside_the_table_create_nothing) {
  const int before = dlist_free_object_count();
  const vec3 from{0, 1.5f, -10};
  eshot_fire(owner, 10, 0, &from, nullptr, 0.5f, 1);
  eshot_fire(owner, -1, 0, &from, nullptr, 0.5f, 1);
  eshot_fire(owner, 0, 4, &from, nullptr, 0.5f, 1);
  EXPECT_EQ(dlist_free_object_count(), before);
}

// Tracers ---------------------------------------------------------------------------------------

TEST_F(eshots, a_tracer_ends_at_its_wall_with_an_impact_on_counted_frames_only) {
  put_wall(-12.2f);
  const vec3 from{0, 1.5f, 0}, dir{0, 0, -1};  // the wall's face at 12 units
  for (int frames : {2, 1}) {  // area-frame bit 1 set, then clear
    campath_set_area_frames(frames);
    fx_calls_clear();
    tracer_fire(0, &from, &dir, 0.8f);
    display_object *d = tracer();
    ASSERT_NE(d, nullptr);
    // The face is 12 units away and 12 / 0.8 = 15 frames; the flight is the same for both frame
    // counts, only the impact effect depends on them.
    EXPECT_EQ(fly(d), 15);
    EXPECT_EQ(fx_count("impact"), frames == 2 ? 1 : 0);
  }
}

TEST_F(eshots, a_tracer_meeting_nothing_lasts_30_frames_and_lens_dust_comes_near_the_camera) {
  const vec3 from{0, 1.5f, 0}, up{0, 1, 0};
  campath_set_area_frames(2);
  tracer_fire(0, &from, &up, 0.5f);
  display_object *d = tracer();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(fly(d), 30);
  EXPECT_EQ(fx_call_count(), 0);

  put_wall(10.5f);  // right behind the camera
  const vec3 behind{0, 1.5f, 5}, toward{0, 0, 1};
  tracer_fire(1, &behind, &toward, 0.5f);
  // The wall's near face is at 10.5 - 0.2 = 10.3, so the tracer needs 5.3 / 0.5, about 11 frames,
  // and 20 are enough.
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(fx_count("lens_dust"), 1);
  EXPECT_EQ(fx_count("impact"), 0);
}

TEST_F(eshots, a_tracer_with_its_own_strike_gets_the_point_in_place_of_the_common_strike) {
  put_wall(-12.2f);
  // These are static because a lambda without captures can still reach them; calls is set to 0
  // separately, as a static keeps its value if the test is repeated in one process.
  static int calls;
  static vec3 point;
  static float distance;
  calls = 0;
  const vec3 from{0, 1.5f, 0}, dir{0, 0, -1};
  campath_set_area_frames(2);
  fx_calls_clear();
  actor_set_ceasefire();  // the own strike's tracer is its shooter's to hold back
  tracer_spawn(0, &from, &dir, 0.8f, [](const vec3 &p, float d) { ++calls, point = p, distance = d; });
  display_object *d = tracer();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(fly(d), 15);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(point.z, -12.0f, 0.05f);
  pose cam{};
  gfx_get_camera_pose(&cam, camera_id{0});
  // The distance is measured from the camera in the horizontal plane, height left out: from z = 10
  // to z = -12 it is about 22.
  EXPECT_NEAR(distance, std::hypot(point.x - cam.pos.x, point.z - cam.pos.z), 1e-3f);
  EXPECT_EQ(fx_count("impact"), 0);
  area_progress_reset();
}

TEST_F(eshots, no_tracer_is_fired_during_cease_fire) {
  const int before = dlist_free_object_count();
  actor_set_ceasefire();
  const vec3 from{0, 1.5f, 0}, dir{0, 0, -1};
  tracer_fire(0, &from, &dir, 0.8f);
  // An unchanged free count shows that no object was taken from the pool at all, not merely that
  // no tracer can be seen.
  EXPECT_EQ(dlist_free_object_count(), before);
  area_progress_reset();
}

}  // namespace
