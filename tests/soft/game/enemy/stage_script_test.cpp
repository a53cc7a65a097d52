// The stage-script frame: dispatch rows, the end sequence and the boss camera helpers.
#include "../stage/actor_fixture.h"

#include "enemy/stage_script.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "stage/area_progress.h"

#include <cmath>

namespace {
// Drives the stage-end step and the boss-camera helpers directly, with no script running. The
// end-sequence cases feed one state object frame by frame and read the global flags it leaves, so
// those flags are reset before each run. The camera cases build a pose, pass it through a helper
// and mostly compare view directions from forward() instead of raw angles. Where a case needs
// g_math, mtx_init_dispatch() comes first.
constexpr float kRad = 3.14159265358979f / 180.0f;

// The camera's viewing direction (-z axis) for angles in radians.
vec3 forward(const vec3 &rot) {
  // The origin keeps the matrix a pure rotation. Row 2 is the local z axis and the camera looks
  // down -z, so the row is negated: zero angles give (0, 0, -1).
  matrix44 m;
  const vec3 o{0, 0, 0};
  g_math.pose_zxy(&m, &o, &rot);
  return vec3{-m.m[2][0], -m.m[2][1], -m.m[2][2]};
}
// The vector must have a length above zero, since the division has no guard.
vec3 unit(vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return vec3{v.x / l, v.y / l, v.z / l};
}

TEST(stage_script_table, rows_by_stage_id) {
  const stage_script_row *t = stage_script_table();
  EXPECT_EQ(t[0].init, nullptr);
  EXPECT_EQ(t[0].frame, nullptr);
  // Init and frame are separate pointers: a stage may set itself up and then have nothing to run
  // per frame, so one being set says nothing of the other.
  for (int id : {10, 11}) {
    EXPECT_NE(t[id].init, nullptr) << id;
    EXPECT_EQ(t[id].frame, nullptr) << id;
  }
  for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) {
    EXPECT_NE(t[id].init, nullptr) << id;
    EXPECT_NE(t[id].frame, nullptr) << id;
  }
  // Ids outside the table (the demo and sample rows) run nothing and do not read past it.
  for (int id : {-1, 15, 16, 17, 18, 19}) {
    stage_script_run_init(id);
    stage_script_run_frame(id);
  }
}

class end_sequence : public actor_test {};

TEST_F(end_sequence, phases_by_the_stage_actions) {
  struct step {
    // The two inputs arrive by different ways: beaten is an argument of the step, boss_done a
    // field of the state written before it.
    int beaten, boss_done;
    int phase;  // after the frame
    bool hidden, ceasefire, cleared, ended;
  };
  struct run {
    stage_end_actions act;
    std::vector<step> steps;
    int block_after_first_beaten;  // the area block right after the frame the boss is beaten
  };
  // In the first run the fourth step has beaten back at 0 and still goes to phase 2, so phase 1
  // waits on boss_done alone. The fifth drops both inputs and must not fall back.
  const std::vector<run> runs = {
      // Beaten: on into phase 1 in the same frame; waits for boss_done; phase 2 is kept.
      {{true, true, false, false, nullptr},
       {{0, 0, 0, false, false, false, false},
        {1, 0, 1, true, true, false, false},
        {1, 0, 1, true, true, false, false},
        {0, 1, 2, true, true, true, true},
        {0, 0, 2, true, true, true, true}},
       1},
      // Phase 1 starts a frame later; the block is laid while waiting.
      {{false, false, true, true, nullptr},
       {{1, 0, 1, false, false, false, false},
        {1, 0, 1, true, true, false, false},
        {1, 1, 2, true, true, true, true}},
       0},
  };
  for (const run &r : runs) {
    // The flags, the block and the HUD are global. Without these resets the second run would start
    // hidden and cleared, and its first row would fail.
    area_progress_reset();
    player_begin_stage();  // clears the stage-end flags
    hud_show();
    // Lives outside the step loop because the phase has to carry over from one step to the next.
    stage_script_common s{};
    bool first = true;
    for (const step &st : r.steps) {
      s.boss_done = static_cast<int16_t>(st.boss_done);
      stage_end_step(&s, st.beaten, r.act);
      EXPECT_EQ(s.end_phase, st.phase);
      EXPECT_EQ(game_get_run_state()->hud_hidden != 0, st.hidden);
      EXPECT_EQ(actor_get_ceasefire() != 0, st.ceasefire);
      EXPECT_EQ(game_get_stage_cleared() != 0, st.cleared);
      EXPECT_EQ(game_get_stage_end() != 0, st.ended);
      // The block is compared only in the frame that first sees the boss beaten: that is where the
      // two action sets differ, 1 against 0.
      if (first && st.beaten) {
        EXPECT_EQ(area_progress()->block, r.block_after_first_beaten);
        first = false;
      }
    }
  }
}

TEST(stage_camera, blend_one_keeps_the_path_rotation_and_zero_centres_the_point) {
  mtx_init_dispatch();
  const vec3 point{-130, -6, -152};
  // The camera above and to the side of the point, so the pitch matters.
  const pose path{{-120, 4, -140}, {0.1f, 0.4f, 0.05f}};
  // The helper changes the pose in place, so each case starts from a fresh copy and path stays as
  // the reference.
  pose p = path;
  stage_lookat_apply(&p, &point, 1.0f, 0, 0, nullptr);
  EXPECT_NEAR(p.rot.x, path.rot.x, 1e-4f);
  EXPECT_NEAR(p.rot.y, path.rot.y, 1e-4f);
  EXPECT_NEAR(p.rot.z, path.rot.z, 1e-4f);
  p = path;
  stage_lookat_apply(&p, &point, 0.0f, 0, 0, nullptr);
  // Directions are compared because different angle triples can describe the same view. The target
  // direction is taken from the position after the call.
  const vec3 f = forward(p.rot);
  const vec3 want = unit(vec3{point.x - p.pos.x, point.y - p.pos.y, point.z - p.pos.z});
  EXPECT_NEAR(f.x, want.x, 2e-3f);
  EXPECT_NEAR(f.y, want.y, 2e-3f);
  EXPECT_NEAR(f.z, want.z, 2e-3f);
  EXPECT_NEAR(p.rot.z, path.rot.z, 2e-3f);  // the camera's roll is kept
  // Half way lies between the two.
  p = path;
  stage_lookat_apply(&p, &point, 0.5f, 0, 0, nullptr);
  // The dot product with want is the cosine of the angle to the point, so a larger value means the
  // half blend looks nearer to it than the path did.
  const vec3 h = forward(p.rot), o = forward(path.rot);
  EXPECT_GT(h.x * want.x + h.y * want.y + h.z * want.z, o.x * want.x + o.y * want.y + o.z * want.z);
}

TEST(stage_camera, the_approach_stops_short_and_never_divides_by_zero) {
  mtx_init_dispatch();
  const vec3 point{0, 0, 0};
  pose p{{0, 0, 20}, {0, 0, 0}};
  // Full approach with a stop distance of 8: from 20 units away the camera travels 20 - 8 = 12 and
  // ends at 8.
  stage_lookat_apply(&p, &point, 1.0f, 1.0f, 8.0f, nullptr);
  EXPECT_NEAR(p.pos.z, 8.0f, 1e-4f);
  p = pose{{0, 0, 20}, {0, 0, 0}};
  // Half the approach covers half of those 12 units: 20 - 6 = 14.
  stage_lookat_apply(&p, &point, 1.0f, 0.5f, 8.0f, nullptr);
  EXPECT_NEAR(p.pos.z, 14.0f, 1e-4f);
  // With no distance to the point there is no direction to normalise. The camera must stay where
  // it is, not back off to the stop distance.
  p = pose{{0, 0, 0}, {0, 0, 0}};  // at the point
  stage_lookat_apply(&p, &point, 0.0f, 1.0f, 8.0f, nullptr);
  EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y) && std::isfinite(p.pos.z));
  EXPECT_TRUE(std::isfinite(p.rot.x) && std::isfinite(p.rot.y) && std::isfinite(p.rot.z));
  EXPECT_EQ(p.pos.z, 0.0f);
}

TEST(stage_camera, shake_by_distance_follows_each_stages_limits) {
  struct row {
    int stage;
    float c;
    int footsteps;
    float amp_a, amp_b, decay;
  };
  // Stages 1 and 2 scale decay with amplitude: half strength gives 6 of 12 and 0.8 + 0.16 * 0.5 =
  // 0.88. Stage 12 has the same amplitudes at 5.5, yet its decay is at 9.5/14 of the range, about
  // 0.909, so the two are not tied together. On stage 14 footsteps change the amplitudes from 10
  // and 16 to 15 and 12.
  const row rows[] = {
      {1, 8, 0, 6, 4, 0.88f},  {1, 0, 0, 12, 8, 0.96f}, {1, 20, 0, 0, 0, 0.8f},
      {2, 1, 0, 12, 8, 0.96f}, {2, 6.5f, 0, 6, 4, 0.88f}, {2, 12, 0, 0, 0, 0.8f},
      {12, 5.5f, 0, 6, 4, 0.8f + 0.16f * (9.5f / 14)},
      {14, 2, 0, 10, 16, 0.96f}, {14, 2, 1, 15, 12, 0.96f},
  };
  for (const row &r : rows) {
    oscillator o{};
    actor_osc_start(&o, 100, 0.99f, 0, 1, 100, 0.99f, 0, 1);  // a running swing is cleared first
    const stage_camera_row *cam = stage_camera_row_for(r.stage);
    ASSERT_NE(cam, nullptr);
    stage_shake_by_distance(&o, cam, r.c, r.footsteps);
    EXPECT_NEAR(o.amp_a, r.amp_a, 1e-4f) << r.stage << " c " << r.c;
    EXPECT_NEAR(o.amp_b, r.amp_b, 1e-4f) << r.stage << " c " << r.c;
    // Without a swing there is nothing to decay, so decay and rates are compared only in rows with
    // an amplitude.
    if (r.amp_a > 0) {
      EXPECT_NEAR(o.decay_a, r.decay, 1e-4f) << r.stage << " c " << r.c;
      EXPECT_NEAR(o.rate_a, cam->rate_a, 1e-4f);
      EXPECT_NEAR(o.rate_b, cam->rate_b, 1e-4f);
    }
  }
  // A stage without a boss camera gives null, so a caller has to test the row before using it.
  EXPECT_EQ(stage_camera_row_for(3), nullptr);
}

TEST(stage_camera, orbit_poses_look_at_the_defeat_point) {
  mtx_init_dispatch();
  const vec3 defeat{-130, -6, -152};
  struct row {
    int stage, n;
    float pitch, yaw, height, distance;
  };
  // The yaw grows with n: 60 degrees in 100 frames on stage 1 (0.6 a frame), 120 on stage 2 (1.2 a
  // frame).
  const row rows[] = {
      {1, 0, 5, 180, 2, 5}, {1, 100, 5, 240, 2, 5}, {2, 0, 10, 0, 2, 7}, {2, 100, 10, 120, 2, 7},
      {14, 100, -10, 180, 2, 6},
  };
  for (const row &r : rows) {
    pose p;
    stage_orbit_pose(stage_camera_row_for(r.stage), &defeat, r.n, &p);
    EXPECT_NEAR(p.rot.x, r.pitch * kRad, 1e-4f);
    // The remainder drops whole turns, so 240 and -120 degrees count as the same yaw.
    EXPECT_NEAR(std::remainder(p.rot.y - r.yaw * kRad, 2 * 3.14159265f), 0, 1e-4f);
    // The orbit turns about a point raised above the defeat point, and both the distance and the
    // aim are measured from there.
    const vec3 centre{defeat.x, defeat.y + r.height, defeat.z};
    const float dx = p.pos.x - centre.x, dy = p.pos.y - centre.y, dz = p.pos.z - centre.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), r.distance, 1e-3f);
    const vec3 f = forward(p.rot), want = unit(vec3{-dx, -dy, -dz});
    EXPECT_NEAR(f.x * want.x + f.y * want.y + f.z * want.z, 1.0f, 1e-3f) << r.stage << " n " << r.n;
  }
  // The hook counts n and, on stage 1, adds the running shake.
  stage_boss_camera c;
  stage_camera_reset(&c, 1);
  c.defeat = defeat;
  // Distance 0 gives stage 1's full shake, so the change in pitch below is large enough to see.
  stage_shake_by_distance(&c.osc, c.row, 0, 0);
  pose p{};
  stage_camera_orbit(&c, &p);
  stage_camera_orbit(&c, &p);
  EXPECT_EQ(c.orbit_frames, 2);
  pose bare;
  // The first call used n = 0 and the second n = 1, so the unshaken pose to compare with is the
  // one for 1. The shake turns the camera and leaves its position alone.
  stage_orbit_pose(c.row, &defeat, 1, &bare);
  EXPECT_NE(p.rot.x, bare.rot.x);
  EXPECT_EQ(p.pos.x, bare.pos.x);
}

TEST(stage_camera, blend_and_approach_ease_toward_their_targets) {
  stage_boss_camera c;
  stage_camera_reset(&c, 1);
  EXPECT_EQ(c.blend, 1.0f);
  EXPECT_EQ(c.blend_rate, 0.2f);
  stage_camera_set_blend(&c, 0.0f, 0.3f);
  stage_camera_set_approach(&c, 1.0f, 0.2f, 8.0f);
  // One step moves each value by its own rate: blend 1 - 0.3 = 0.7, approach 0 + 0.2 = 0.2.
  stage_camera_blend_step(&c);
  EXPECT_NEAR(c.blend, 0.7f, 1e-6f);
  EXPECT_NEAR(c.approach, 0.2f, 1e-6f);
  stage_camera_reset(&c, 2);
  EXPECT_EQ(c.blend, 0.0f);
  stage_camera_reset(&c, 5);  // no boss row
  EXPECT_EQ(c.blend, 1.0f);
  EXPECT_EQ(c.row, nullptr);
}

TEST(stage_camera, muzzle_advance_moves_along_the_socket_z_axis) {
  mtx_init_dispatch();
  matrix44 m;
  // A quarter turn takes the socket's z axis away from the world's, so an advance along world z
  // would be caught.
  const vec3 pos{1, 2, 3}, rot{0, 90 * kRad, 0};
  g_math.pose_zxy(&m, &pos, &rot);
  const float z[3] = {m.m[2][0], m.m[2][1], m.m[2][2]};
  const matrix44 before = m;
  actor_muzzle_advance(&m, 0.2f);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(m.m[3][j], before.m[3][j] + 0.2f * z[j], 1e-6f);
    // The rotation rows must come through bit for bit; only the translation in row 3 may change.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.m[i][j], before.m[i][j]);
  }
}

}  // namespace
