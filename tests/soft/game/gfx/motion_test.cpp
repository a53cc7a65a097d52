// Motion playback: values worked by hand from the formulas on the rig of motion_fixture.h.
#include "motion_fixture.h"

namespace {

// Plays the rig's motions on one object and compares positions, flags, root movement and joint
// matrices with values worked out by hand. A test starts a motion, sets the task's position or
// modes, then calls obj_update, which advances the task before sampling it. Positions count
// sixteenths of a frame, so "ten" is 160 units long and moves 32 an update, "twenty" is 320 long
// and moves 16. Many tests set the speed to 0 to hold one frame while they look at blending, masks
// or overrides.
class motion_test : public rig_test {
protected:
  model_object *o = nullptr;
  void SetUp() override {
    rig_test::SetUp();
    o = obj_create_by_type("RIGMODEL");
    ASSERT_NE(o, nullptr);
  }
  // Only position is written here; frame catches up in the next obj_update. The position must be
  // set after the start, since each start makes a new task.
  motion_task *play(const char *name, int position) {
    motion_task *t = motion_play(o, name);
    EXPECT_NE(t, nullptr);
    if (t) t->position = position;
    return t;
  }
  // 0 is root, 1 left, 2 right and 3 tip, in the order of the rig type.
  model_joint *joint(int i) { return obj_get_joint(o, i); }
};

TEST_F(motion_test, AdvanceWrapsClampsAndFlags) {
  struct row {
    const char *name;
    int position, step;
    bool loop, reverse;
    int want_position;
    uint32_t want_flags;
  } rows[] = {
      {"ten", 150, 32, true, false, 22, task_wrapped},
      {"ten", 150, 32, false, false, 159, task_end},
      {"ten", 0, 32, false, true, 0, task_end},
      {"ten", 8, 32, true, true, 136, task_wrapped},
      {"ten", 0, 400, true, false, 80, task_wrapped},  // a step longer than the motion wraps by modulo
      {"ten", 40, 0, true, false, 40, 0},
  };
  // Row one: 150 + 32 = 182, less 160 gives 22, which is frame 1. Without looping the same step
  // stops at 159, the last unit of frame 9. In reverse, 8 - 32 = -24 comes round to 136, frame 8.
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.position << " step " << r.step);
    motion_task *t = play(r.name, r.position);
    t->step = r.step;
    motion_set_loop(o, t, r.loop);
    motion_set_reverse(o, t, r.reverse);
    obj_update(o);
    EXPECT_EQ(t->position, r.want_position);
    EXPECT_EQ(t->frame, r.want_position >> 4);
    EXPECT_EQ(t->flags & (task_wrapped | task_end), r.want_flags);
  }
  // The wrap bit is set only in the update that wrapped.
  motion_task *t = play("ten", 150);
  obj_update(o);
  ASSERT_TRUE(t->flags & task_wrapped);
  obj_update(o);
  EXPECT_FALSE(t->flags & task_wrapped);
}

TEST_F(motion_test, SpeedFramesAndStepRules) {
  motion_task *t = play("ten", 0);
  EXPECT_EQ(t->step, 32);  // trunc(60 * 0.016666668 * 16) = 16, twice per update
  EXPECT_EQ(motion_set_speed(o, t, 1.5f), 48);
  EXPECT_EQ(motion_set_speed(o, t, -2.0f), 0);  // negative speed stops, never runs backwards
  // Frames are clamped to 0..9. 25 becomes frame 9 at its start, 9 * 16 = 144, not the 159 that
  // playback stops at.
  motion_set_frame(o, t, 25);
  EXPECT_EQ(t->frame, 9);
  EXPECT_EQ(t->position, 144);
  motion_set_frame(o, t, -3);
  EXPECT_EQ(t->position, 0);
  EXPECT_EQ(motion_get_cur_frame_count(o), 10);
  EXPECT_EQ(motion_play(o, "nothing"), nullptr);
  EXPECT_EQ(motion_get_cur_task(o), t);  // the channel is unchanged
}

TEST_F(motion_test, RootDeltaAcrossTheSeamBothWays) {
  struct row {
    bool reverse;
    int mirror, start;
    float want_z, want_yaw;
  } rows[] = {
      {false, 0, 96, 1.0f, 10.0f},   // (9 - 8) + (0 - 0); (90 - 80) + (0 - 0)
      {true, 0, 48, -1.0f, -10.0f},  // (0 - 1) + (9 - 9); (0 - 10) + (90 - 90)
      {false, 1, 96, 1.0f, -10.0f},  // yaw mirrored: (270 - 280) + (0 - 0)
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "reverse " << r.reverse << " mirror " << r.mirror);
    motion_task *t = play("ten", r.start);
    motion_set_reverse(o, t, r.reverse);
    motion_set_mirror_mode(o, t, r.mirror);
    motion_set_root_trans_mode(o, t, 3);
    motion_set_root_rot_mode(o, t, 3);
    // Two updates are needed: the first only gives a sample to measure from, the second crosses
    // the seam. In the first row 96 goes to 128 (frame 8), then to 160, which wraps to 0. The
    // delta adds the part up to the last frame and the part from frame 0, so the jump from 9 back
    // to 0 never shows as movement.
    obj_update(o);
    ASSERT_FALSE(t->flags & task_wrapped);
    obj_update(o);
    ASSERT_TRUE(t->flags & task_wrapped);
    EXPECT_NEAR(t->root_delta.pos.z, r.want_z, 1e-5f);
    EXPECT_NEAR(t->root_delta.rot.y, r.want_yaw, 1e-4f);
    EXPECT_NEAR(o->motion_root_delta.pos.z, r.want_z, 1e-5f);
  }
}

TEST_F(motion_test, CalcRootStep) {
  struct row {
    int position;
    bool reverse;
    float z, yaw;
  } rows[] = {
      {40, false, 1.0f, 10.0f},   // 3.5 - 2.5
      {152, false, 0.5f, 5.0f},   // (0.5 - 0) + (9 - 9)
      {8, true, -0.5f, -5.0f},    // (9 - 9) + (0 - 0.5)
  };
  // The look ahead is 16 units, half of what "ten" moves in an update: 40 is frame 2.5 and 56 is
  // frame 3.5. Between frame 9 and the wrap the track holds its last value, so 152 (9.5) reads as
  // 9.
  for (const row &r : rows) {
    SCOPED_TRACE(r.position);
    motion_task *t = play("ten", r.position);
    motion_set_reverse(o, t, r.reverse);
    pose out{};
    ASSERT_EQ(1, motion_calc_root_step(o, t, &out));
    EXPECT_NEAR(out.pos.z, r.z, 1e-5f);
    EXPECT_NEAR(out.rot.y, r.yaw, 1e-4f);
  }
  play("once", 0);
  pose out{};
  EXPECT_EQ(0, motion_calc_root_step(o, nullptr, &out));  // no root tracks
}

TEST_F(motion_test, WalkMovesByTheDeltaInWorldOrientation) {
  obj_set_pos_rot(o, 0, 0, 0, 0, 90, 0);
  motion_task *t = play("twenty", 0);
  motion_set_root_trans_mode(o, t, 3);
  for (int i = 0; i < 5; i++) obj_update(o);
  // The first sample has no delta; then (0, 0, 1) turned by the 90 degree yaw is +x each update.
  EXPECT_NEAR(o->position.x, 4.0f, 1e-4f);
  EXPECT_NEAR(o->position.z, 0.0f, 1e-4f);
  EXPECT_NEAR(o->rotation.y, 90.0f, 1e-4f);
  // The root joint keeps its track, raised by the "S_OFFSET" null.
  EXPECT_NEAR(joint(0)->local.m[3][1], 1.5f, 1e-5f);
  EXPECT_TRUE(o->flags & obj_pose_valid);
  // Another motion without root modes moves nothing.
  play("once", 0);
  // Two updates, because the first sample of a motion has no delta and could not show a wrong
  // move.
  obj_update(o);
  obj_update(o);
  EXPECT_NEAR(o->position.x, 4.0f, 1e-4f);
}

TEST_F(motion_test, BlendModeOneFactors) {
  play("once", 0);
  EXPECT_EQ(motion_get_first_process(o)->blend_mode, 0);  // the first motion never blends
  EXPECT_EQ(motion_get_first_process(o)->play_count, 1);
  obj_update(o);
  motion_task *t = motion_play_fade(o, "ten");
  motion_set_speed(o, t, 0);
  const matrix44 target = pose_deg({1, 0, 0}, {0, 0, 0});  // left at frame 0: pitch 0, rest position
  // With n updates left the old pose weighs (n - 1) / n, from n = 5. It is taken from the pose
  // shown last, not from the one at the start: 0.8 * 0.75 leaves 0.6 of the first pose, then 0.4,
  // 0.2 and 0.
  const float factors[] = {0.8f, 0.75f, 2.0f / 3.0f, 0.5f, 0.0f, 0.0f};
  for (float b : factors) {
    SCOPED_TRACE(b);
    matrix44 want = target;
    // Copied before the update, which overwrites local with the blended pose.
    matrix44 prev = joint(1)->local;
    if (b > 0) g_math.blend(b, &want, &prev);
    obj_update(o);
    expect_matrix_near(joint(1)->local, want);
  }
}

TEST_F(motion_test, LayerFadesInToItsWeight) {
  play("once", 0);  // left pitch 90
  motion_task *layer = motion_add_layer(o, motion_get_first_process(o), "ten", 2, 10, 0.5f, nullptr);
  ASSERT_NE(layer, nullptr);
  motion_set_speed(o, layer, 0);  // left pitch 0
  const matrix44 main_pose = pose_deg({1, 0, 0}, {90, 0, 0}), layer_pose = pose_deg({1, 0, 0}, {0, 0, 0});
  // The weight climbs by 0.05 an update: 0.05 after the first, 0.5 at the tenth, and the eleventh
  // shows that it stays there. "once" has pitch 90 in every frame, so the base pose is constant
  // even while it plays to its end.
  for (int update = 1; update <= 11; update++) {
    obj_update(o);
    const float w = update >= 10 ? 0.5f : 0.5f - 0.5f * (10 - update) / 10.0f;
    matrix44 want = layer_pose, base = main_pose;
    g_math.blend(1.0f - w, &want, &base);
    if (update == 1 || update >= 10) {
      SCOPED_TRACE(update);
      expect_matrix_near(joint(1)->local, want);
    }
  }
}

TEST_F(motion_test, MirrorMaskAndUntrackedJoints) {
  motion_task *t = play("ten", 64);  // frame 4
  motion_set_speed(o, t, 0);
  motion_set_mirror_mode(o, t, 1);
  obj_update(o);
  // left plays right's track (0, 20, 3) with yaw and roll negated, at its own rest position.
  expect_matrix_near(joint(1)->local, pose_deg({1, 0, 0}, {0, -20, -3}));
  expect_matrix_near(joint(2)->local, pose_deg({-1, 0, 0}, {40, 0, 0}));
  expect_matrix_near(joint(0)->local, pose_deg({0, 1.5f, 0}, {0, 0, 0}));
  expect_matrix_near(joint(3)->local, pose_deg({0, -1, 0}, {0, 0, 0}));  // untracked: kept
  EXPECT_EQ(o->attachment_word, 1u << 4);  // the frame word of key A

  // The mask leaves the root joint as it was.
  joint(0)->local = pose_deg({7, 7, 7}, {0, 0, 0});
  t = play("ten", 32);
  motion_set_speed(o, t, 0);
  motion_set_joint_mask(o, t, "ARMS");
  ASSERT_STREQ(t->mask_name, "ARMS");
  obj_update(o);
  expect_matrix_near(joint(0)->local, pose_deg({7, 7, 7}, {0, 0, 0}));
  expect_matrix_near(joint(1)->local, pose_deg({1, 0, 0}, {20, 0, 0}));
  // The rig defines no such mask, and the task ends up with none instead of keeping "ARMS".
  motion_set_joint_mask(o, t, "NONE");
  EXPECT_EQ(t->mask_name, nullptr);
}

TEST_F(motion_test, OverridesAddReplaceAndCancelTheRootTurn) {
  motion_task *t = play("ten", 32);  // frame 2: left pitch 20
  motion_set_speed(o, t, 0);
  model_joint *left = joint(1), *right = joint(2), *root = joint(0);
  joint_set_override_mode(o, left, override_add, 0);
  joint_set_override_rot(o, left, 0, 0, 30);
  joint_set_override_pos(o, left, 0, 2, 0);
  joint_set_override_mode(o, right, override_replace, 0);
  joint_set_override_rot(o, right, 0, 45, 0);
  joint_set_override_pos(o, right, 0, 2, 0);
  joint_set_override_mode(o, root, 5, 1);
  motion_set_root_trans_mode(o, t, 3);
  motion_set_root_rot_mode(o, t, 3);
  obj_update(o);
  // local still holds the motion's own pose, pitch 20, because the override result goes to a
  // separate matrix. The expected value can therefore be built from it after the update.
  matrix44 add = left->local;
  const matrix44 m = pose_deg({0, 2, 0}, {0, 0, 30});
  g_math.multiply(&add, &m);  // M x local
  expect_matrix_near(left->override_mtx, add);
  expect_matrix_near(right->override_mtx, pose_deg({-1, 2, 0}, {0, 45, 0}));  // rest + offset
  expect_matrix_near(root->override_mtx, pose_deg({0, 0, 0}, {0, -20, 0}));   // root yaw 20 undone
  // The world pass uses the override matrix.
  matrix44 world = o->world;
  const matrix44 ro = root->override_mtx;
  g_math.multiply(&world, &ro);
  expect_matrix_near(root->world, world);
}

TEST_F(motion_test, ShakeCountsDown) {
  play("ten", 0);
  joint_start_shake(joint(1));
  // Five updates use up the shake, and the one after the loop shows that the count stops at 0.
  for (int left = 4; left >= 0; left--) {
    obj_update(o);
    EXPECT_EQ(joint(1)->shake, left);
  }
  obj_update(o);
  EXPECT_EQ(joint(1)->shake, 0);
}

TEST_F(motion_test, PoseLerpWrapsTheShortWay) {
  struct row {
    float a, b, t, want;
  } rows[] = {{350, 10, 0.5f, 0}, {10, 350, 0.5f, 0}, {-30, 30, 0.25f, 345}, {0, 180, 0.5f, 90}, {720, 90, 1, 90}};
  // -30 counts as 330, so a quarter of the 60 degrees to 30 gives 345. An exact half turn goes
  // upwards: 0 to 180 passes 90, not 270. Results come back within one turn, even from 720.
  for (const row &r : rows) {
    pose a{{0, 0, 0}, {r.a, 0, 0}}, b{{2, 0, 0}, {r.b, 0, 0}}, out{};
    pose_lerp(&a, &b, r.t, &out);
    EXPECT_NEAR(out.rot.x, r.want, 1e-3f) << r.a << " -> " << r.b;
    EXPECT_NEAR(out.pos.x, 2 * r.t, 1e-6f);
  }
}

TEST_F(motion_test, ChannelPoolAndRemoval) {
  const int before = process_free_count();
  motion_process *extra = motion_add_process(o);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(o->last_channel, extra);
  ASSERT_NE(motion_play_on(o, extra, "ten", "ARMS"), nullptr);
  motion_play_on(o, extra, "twenty", nullptr);  // "ten" fades
  // Counted while the channel holds two tasks, "twenty" and the fading "ten". Removing the channel
  // must give back both, hence the + 2.
  const int tasks = motion_task_free_count();
  motion_remove_process(o, extra);
  EXPECT_EQ(process_free_count(), before);
  EXPECT_EQ(motion_task_free_count(), tasks + 2);
  EXPECT_EQ(o->last_channel, o->first_channel);
  while (process_free_count() > 0) ASSERT_NE(process_alloc(), nullptr);
  // With the pool drained, adding a channel returns null.
  EXPECT_EQ(motion_add_process(o), nullptr);
}

}  // namespace
