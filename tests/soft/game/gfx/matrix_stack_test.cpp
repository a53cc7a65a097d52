// The 3x4 and 4x4 matrix stacks.
#include "gfx/matrix_stack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math_ref.h"
#include "stage/anim_work.h"

namespace {

class MatrixStack : public ::testing::Test {
 protected:
  void SetUp() override {
    mtx_init_dispatch();
    mtx_stack_reset();
    mtx_stack4_reset();
  }
};

TEST_F(MatrixStack, PushThenPopRestoresTheTopExactly) {
  mtx_set_pos_ypr_deg(mtx_top(), 1, 2, 3, 10, 20, 30);
  matrix34 saved = *mtx_top();
  matrix34 *first = mtx_top();
  mtx_push();
  EXPECT_NE(mtx_top(), first);
  EXPECT_EQ(std::memcmp(mtx_top(), &saved, sizeof saved), 0);
  mtx_rotate_ypr_deg(mtx_top(), 45, 45, 45);
  mtx_translate_local(mtx_top(), 9, 9, 9);
  mtx_pop();
  EXPECT_EQ(mtx_top(), first);
  EXPECT_EQ(std::memcmp(mtx_top(), &saved, sizeof saved), 0);
}

TEST_F(MatrixStack, ThreeByFourStackStaysInsideItsTwelveEntries) {
  matrix34 *first = mtx_top();
  for (int i = 0; i < 20; i++) mtx_push();
  EXPECT_EQ(mtx_top(), first + 11);
  for (int i = 0; i < 20; i++) mtx_pop();
  EXPECT_EQ(mtx_top(), first);
  matrix34 id;
  EXPECT_EQ(std::memcmp(mtx_top(), mtx_identity(&id), sizeof id), 0);
}

TEST_F(MatrixStack, SeventeenPushesAndPopsOnTheFourByFourStack) {
  matrix44 saved[17];
  for (int i = 0; i < 17; i++) {
    mtx_stack4_translate(1, static_cast<float>(i), 0);
    mtx_stack4_get(&saved[i]);
    mtx_stack4_push();
    EXPECT_EQ(mtx_stack4_depth(), i < 16 ? i + 1 : 16);
  }
  matrix44 top;
  mtx_stack4_get(&top);
  for (int i = 15; i >= 0; i--) {
    mtx_stack4_pop();
    matrix44 c;
    mtx_stack4_get(&c);
    EXPECT_EQ(std::memcmp(&c, &saved[i], sizeof c), 0) << i;
  }
  matrix44 before, after;
  mtx_stack4_get(&before);
  mtx_stack4_pop();  // the 17th pop at depth 0
  mtx_stack4_get(&after);
  EXPECT_EQ(mtx_stack4_depth(), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
}

TEST_F(MatrixStack, AxisRotationsAndTranslationActInTheLocalFrame) {
  mtx_stack4_rotate_z(90);
  matrix44 c;
  mtx_stack4_get(&c);
  EXPECT_NEAR(c.m[0][0], 0, 1e-6);
  EXPECT_NEAR(c.m[0][1], 1, 1e-6);
  EXPECT_NEAR(c.m[1][0], -1, 1e-6);
  EXPECT_NEAR(c.m[1][1], 0, 1e-6);
  mtx_stack4_translate(2, 0, 0);  // along the local x axis, now world +y
  mtx_stack4_get(&c);
  EXPECT_NEAR(c.m[3][0], 0, 1e-6);
  EXPECT_NEAR(c.m[3][1], 2, 1e-6);

  mtx_stack4_load_identity();
  mtx_stack4_rotate_x(30);
  mtx_stack4_rotate_y(40);
  mtx_stack4_get(&c);
  ref::m3 want = ref::mul(ref::ry(40 * ref::k_rad), ref::rx(30 * ref::k_rad));
  EXPECT_LT(ref::max_diff(c, ref::to44(want)), 1e-6);
}

TEST_F(MatrixStack, PoseProductsUseDegreesAndCopyTheirOperand) {
  matrix44 id, out;
  g_math.identity(&id);
  vec3 pos = {1, 2, 3}, zero = {0, 0, 0};
  mtx_mul_pose4_deg(&out, &pos, &zero, &id);
  EXPECT_EQ(out.m[3][0], 1);
  EXPECT_EQ(out.m[3][1], 2);
  EXPECT_EQ(out.m[3][2], 3);
  EXPECT_EQ(out.m[0][0], 1);

  vec3 rot = {0, 90, 0};
  matrix44 m = out;
  mtx_mul_pose4_deg(&m, &zero, &rot, &m);  // out may be M
  matrix44 p;
  mtx_set_pose4_deg(0, 0, 0, 0, 90, 0, &p);
  matrix44 want = out;
  g_math.multiply(&want, &p);
  EXPECT_LT(ref::max_diff(m, want), 1e-6);
  matrix44 pv;
  mtx_set_pose4_deg_v(&zero, &rot, &pv);
  EXPECT_EQ(std::memcmp(&p, &pv, sizeof p), 0);

  mtx_stack4_apply_pose(&pos, &rot);
  mtx_stack4_mul(&id);
  matrix44 c;
  mtx_stack4_get(&c);
  matrix44 expect_c;
  mtx_set_pose4_deg_v(&pos, &rot, &expect_c);
  EXPECT_LT(ref::max_diff(c, expect_c), 1e-6);
}

TEST_F(MatrixStack, ResetOfTheAnimationWorkResetsTheFourByFourStack) {
  mtx_stack4_push();
  mtx_stack4_rotate_x(10);
  obj_reset_anim_work();
  matrix44 c, id;
  mtx_stack4_get(&c);
  g_math.identity(&id);
  EXPECT_EQ(mtx_stack4_depth(), 0);
  EXPECT_EQ(std::memcmp(&c, &id, sizeof c), 0);
}

}  // namespace
