// Guided missiles on the real display lists: the homing turn, the slots, and flight programs A and
// C against the recorded effects and the players' hit objects.
#include "../stage/actor_fixture.h"

#include "enemy/missile.h"
#include "enemy/stage14.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "platform/crt/rand.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"

#include <cmath>
#include <cstring>

namespace {

// Flies guided missiles one update at a time on real display objects. A case spawns a missile from
// a start pose, finds its slot through the object's type field, and calls fly(), which runs the
// update and frees the object once the flight is over; the object must not be used after fly() has
// returned false. Phases and offsets are read from the slot, effects from the recorded calls, and
// hits from the players' hit objects. SetUp fixes the random seed, the camera and the screen
// width, as the flights depend on them.
class missiles : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    // This width makes each screen quarter 320 wide: x 319 belongs to player 0 and x 320 to player
    // 1.
    gfx_get_display()->total_width = 1280;
    crt_srand(7);
    missile_stage_reset();
    set_camera({0, 0, 0}, {0, 0, 0});
  }
  void TearDown() override {
    missile_stage_reset();
    actor_test::TearDown();
  }
  static void set_camera(vec3 pos, vec3 rot) {
    const pose p{pos, rot};
    gfx_set_camera_pose(&p, camera_id{0});
  }
  static int count_calls(const char *name, float type = -1) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i) {
      const fx_call *c = fx_call_at(i);
      if (std::strcmp(c->name, name) == 0 && (type < 0 || c->a[3] == type)) ++n;
    }
    return n;
  }
  static bool player_hit(int p) {
    // Shot type 2 is what marks a missile's hit here. A player without a slot or a hit object
    // counts as not hit.
    const player_slot *s = player_get_slot(p);
    return s && s->hit_object && s->hit_object->hit.hit_prev && s->hit_object->hit.record.shot_type == 2;
  }
  static missile_slot *slot_of(display_object *d) { return missile_slot_get(d->type); }
  // One frame of the missile's own update; true while it flies.
  static bool fly(display_object *d) {
    if (!d->update(d)) return true;
    dlist_free_object(d);
    return false;
  }
};

TEST_F(missiles, homing_turns_by_at_most_the_limit_the_short_way) {
  struct homing_case {
    vec3 from_rot, target;
    float turn;
    vec3 want_rot;
  } cases[] = {
      {{0, 350, 0}, {std::sin(10 * 0.0174533f) * 100, 0, std::cos(10 * 0.0174533f) * 100}, 5, {0, 355, 0}},
      {{0, 350, 0}, {std::sin(10 * 0.0174533f) * 100, 0, std::cos(10 * 0.0174533f) * 100}, 45, {0, 10, 0}},
      {{0, 0, 0}, {100, 100, 0}, 3, {357, 3, 0}},  // each axis limited on its own
      {{0, 0, 0}, {0, 100, 0}, 90, {315, 0, 0}},   // straight above: at most 45 degrees up
  };
  // From 350 to 10 is 20 degrees across zero: a limit of 5 stops at 355, while a limit of 45 lands
  // on 10 without overshooting. Upward is a falling x angle, so 3 degrees up reads 357 and 45
  // degrees up reads 315.
  for (const homing_case &c : cases) {
    pose p{{0, 0, 0}, c.from_rot};
    homing_target h;
    homing_init(&h, &c.target, 30, c.turn);
    // A speed of 30 becomes 30 / 108 = 0.27778 per step. The move from the origin must have that
    // length whatever the turn.
    EXPECT_NEAR(h.speed, 0.27778f, 1e-4f);
    EXPECT_EQ(homing_step(&h, &p, 1.0f), 0);
    EXPECT_NEAR(p.rot.x, c.want_rot.x, 0.01f);
    EXPECT_NEAR(p.rot.y, c.want_rot.y, 0.01f);
    EXPECT_NEAR(std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y + p.pos.z * p.pos.z), h.speed, 1e-4f);
  }
  pose p{{0, 0, 0}, {0, 0, 0}};
  homing_target h;
  const vec3 near{0.5f, 0, 0};
  homing_init(&h, &near, 30, 5);
  EXPECT_EQ(homing_step(&p, &h, 1.0f), 1);
  EXPECT_EQ(p.pos.x, 0);
  EXPECT_EQ(p.rot.y, 0);
}

TEST_F(missiles, the_seventeenth_missile_is_dropped_and_slots_free_at_the_end) {
  const pose p{{0, 0, -50}, {0, 180, 0}};
  const int free_before = dlist_free_object_count();
  for (int i = 0; i < 16; ++i) ASSERT_NE(missile_spawn_a(&p, 0, i % 8), nullptr);
  EXPECT_EQ(missile_count(), 16);
  EXPECT_EQ(missile_spawn_a(&p, 0, 0), nullptr);
  EXPECT_EQ(missile_spawn_c(nullptr, &p, 0, 0), nullptr);
  // The two refused spawns must not have taken a display object, so exactly 16 are missing.
  EXPECT_EQ(dlist_free_object_count(), free_before - 16);
  // The missiles and their objects are checked as gone after a dlist_update has followed the stop.
  // The stage reset then leaves the stop flag at 0.
  missile_stop_all();
  dlist_update();
  EXPECT_EQ(missile_count(), 0);
  EXPECT_EQ(dlist_free_object_count(), free_before);
  missile_stage_reset();
  EXPECT_EQ(missile_stop_flag(), 0);
}

TEST_F(missiles, program_a_ends_when_the_camera_changes_area) {
  const pose p{{0, 0, -80}, {0, 180, 0}};
  display_object *d = missile_spawn_a(&p, 0, 0);
  ASSERT_TRUE(fly(d));
  actor_area()->path_id = 3;  // the camera took another path
  EXPECT_FALSE(fly(d));
  EXPECT_EQ(missile_count(), 0);
}

TEST_F(missiles, program_a_runs_its_phases_and_draws_offsets_on_their_frames) {
  const pose p{{0, 0, -300}, {0, 0, 0}};  // far away, flying off: never arrives
  display_object *d = missile_spawn_a(&p, 0, 2);
  missile_slot *s = slot_of(d);
  const int first = s->offset_count;
  struct seen {
    int frame, phase, offsets;
  } want[] = {{1, 0, 1}, {14, 0, 1}, {15, 1, 1}, {16, 1, 2}, {45, 2, 2}, {46, 2, 3}, {75, 3, 3}, {120, 3, 3}};
  int frame = 0;
  for (const seen &w : want) {
    while (frame < w.frame) {
      ASSERT_TRUE(fly(d)) << frame;
      ++frame;
    }
    EXPECT_EQ(s->phase, w.phase) << w.frame;
    EXPECT_EQ(s->offset_count - first, w.offsets) << w.frame;
  }
  EXPECT_EQ(count_calls("muzzle_flash"), 3);
  // Phase 3 aims at the lane beside the camera; phase 2 had put y at -1 and halved x and z.
  EXPECT_FLOAT_EQ(s->aim_offset.x, 0.2f);
  EXPECT_FLOAT_EQ(s->aim_offset.z, -1.0f);
  while (frame < 300) {
    ASSERT_TRUE(fly(d)) << frame;
    ++frame;
  }
  EXPECT_FALSE(fly(d));  // age 301
  EXPECT_EQ(missile_count(), 0);
}

TEST_F(missiles, program_a_arriving_at_an_offset_before_phase_3_hits_nobody) {
  player_set_count_playing(4);
  const pose p{{0, 0, -30}, {0, 180, 0}};
  display_object *d = missile_spawn_a(&p, 0, 0);
  missile_slot *s = slot_of(d);
  // Put the offset point on the missile: it arrives at once, far from the camera, in phase 0.
  ASSERT_TRUE(fly(d));
  // The first update has already drawn the phase's offset, so this value is not overwritten. With
  // the camera unturned at the origin, the offset and the flight position are the same point.
  s->aim_offset = vec3{0, 0, -30};
  s->flight.pos = vec3{0, 0, -30};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fly(d));
  EXPECT_EQ(s->phase, 0);
  for (int p2 = 0; p2 < 4; ++p2) EXPECT_FALSE(player_hit(p2));
  EXPECT_EQ(missile_count(), 1);
}

TEST_F(missiles, a_missile_arriving_in_phase_3_hits_the_player_of_its_screen_quarter) {
  EXPECT_EQ(missile_quarter_player(319), 0);
  EXPECT_EQ(missile_quarter_player(320), 1);
  EXPECT_EQ(missile_quarter_player(959), 2);
  EXPECT_EQ(missile_quarter_player(960), 3);
  struct lane_case {
    int playing, lane, hit;  // hit -1: nobody
  } cases[] = {{1, 0, 0}, {0, 0, -1}, {2, 4, -1}};
  for (const lane_case &c : cases) {
    SCOPED_TRACE(c.lane);
    player_set_count_playing(c.playing);
    missile_stage_reset();
    fx_calls_clear();
    const pose p{{missile_lane_x(c.lane), 0, -1.5f}, {0, 180, 0}};
    display_object *d = missile_spawn_a(&p, 0, c.lane);
    missile_slot *s = slot_of(d);
    // Phase 3 is forced because an arrival in an earlier phase hits nobody.
    s->phase = 3;
    int frames = 0;
    // When fly() returns false the loop ends before anything touches the freed object. The bound
    // of 50 stops a missile that does not arrive.
    while (fly(d) && ++frames < 50) {}
    EXPECT_LT(frames, 50);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(player_hit(q), q == c.hit) << q;
    EXPECT_EQ(missile_count(), 0);
  }
}

TEST_F(missiles, lift_fades_near_the_camera) {
  EXPECT_FLOAT_EQ(missile_lift_fade(1.0f, 0.5f), 0.0f);
  // The lift fades in between distances 1 and 50: (25 - 1) / (50 - 1) = 24 / 49.
  EXPECT_NEAR(missile_lift_fade(1.0f, 25.0f), 24.0f / 49.0f, 1e-6f);
  EXPECT_FLOAT_EQ(missile_lift_fade(0.7f, 60.0f), 0.7f);
}

TEST_F(missiles, a_missile_shot_down_gives_100_points_to_the_shooter) {
  player_set_count_playing(2);
  stats_clear_all();
  stage14_init();
  const pose p{{0, 0, -80}, {0, 180, 0}};
  for (int program = 0; program < 2; ++program) {
    display_object *d = program == 0 ? missile_spawn_a(&p, 0, 0) : missile_spawn_c(nullptr, &p, 1, 0);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(fly(d));  // program C is shootable from frame 16
    // The hit is written straight into the object, so no gun or hit test is involved. Both
    // missiles name player 1 as the shooter, giving 2 x 100 points, but only one of them shakes
    // stage 14.
    d->hit.hit_prev = 1;
    d->hit.record.shooter = 1;
    EXPECT_FALSE(fly(d));
  }
  EXPECT_EQ(stats_get_record(1)->bank[kBankStage][kStatScore], 200u);
  EXPECT_EQ(stage14_state_get()->shakes, 1);
}

TEST_F(missiles, program_c_offsets_lie_in_their_table_and_variants_are_bounded) {
  // The offsets are random, so each of the 16 pairs is drawn 50 times against the bounds of the
  // whole table.
  for (int v = 0; v < 4; ++v)
    for (int n = 0; n < 4; ++n)
      for (int k = 0; k < 50; ++k) {
        vec3 o;
        missile_table_offset(v, n, &o);
        EXPECT_TRUE(o.x >= -40 && o.x <= 40 && o.y >= -20 && o.y <= 25 && o.z >= -35 && o.z <= 10)
            << v << " " << n << " " << o.x << " " << o.y << " " << o.z;
      }
  crt_srand(3);
  vec3 a, b;
  // With the same seed, variant 9 draws the same x and z as variant 3, the last one. The spawn
  // limits its arguments too: variant 9 becomes 3, -4 becomes -1, and lane 12 becomes 7.
  missile_table_offset(9, 1, &a);
  crt_srand(3);
  missile_table_offset(3, 1, &b);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.z, b.z);
  const pose p{{0, 0, -80}, {0, 180, 0}};
  EXPECT_EQ(slot_of(missile_spawn_c(nullptr, &p, 9, 12))->variant, 3);
  EXPECT_EQ(slot_of(missile_spawn_c(nullptr, &p, -4, 12))->variant, -1);
  EXPECT_EQ(slot_of(missile_spawn_c(nullptr, &p, -4, 12))->lane, 7);
}

TEST_F(missiles, program_c_collides_with_the_scene_only_from_frame_11) {
  // Two walls across the path: one the missile passes within its first frames, one further on.
  display_object *near_wall = dlist_create_object(nullptr, nullptr, nullptr);
  display_object *far_wall = dlist_create_object(nullptr, nullptr, nullptr);
  auto place = [](display_object *w, float z) {
    const vec3 at{0, 0, z}, rot{0, 0, 0}, size{40, 40, 0.05f};
    w->position = at;
    w->hit.hittable = 1;
    // The radius has to cover the wall's corners: for 40 by 40 that is at most 56.6.
    w->hit.bounding_radius = 60;
    hit_event_add(w, &at, &rot, 0, 0, 0, 0, 0, &size, 0);
  };
  const pose p{{0, 0, -40}, {0, 180, 0}};
  display_object *d = missile_spawn_c(nullptr, &p, 0, 0);
  int frames = 0, passed_near = -1;
  bool flying = true;
  while (flying && frames < 60) {
    // Both walls are entered again as hit events before each update, so the missile meets them in
    // whichever frame it reaches them.
    hit_frame_end();
    place(near_wall, -40.3f);
    place(far_wall, -44.0f);
    flying = fly(d);
    ++frames;
    // Below -40.4 the missile is behind the near wall at -40.3. That has to happen before frame 11
    // for the test to show that the wall was ignored; the far wall at -44 then ends the flight
    // with a single impact.
    if (flying && passed_near < 0 && d->position.z < -40.4f) passed_near = frames;
  }
  EXPECT_GT(passed_near, 0);
  EXPECT_LT(passed_near, 11);
  EXPECT_FALSE(flying);
  EXPECT_GT(frames, 11);
  EXPECT_EQ(count_calls("impact", 2) + count_calls("impact", 17), 1);
}

}  // namespace
