// Rank insignia: the names by language and their lengths, the two top ranks, the clamps, and the
// grade pictures' shadow and colours on the overlay queue.
#include <gtest/gtest.h>

#include <string>

#include "core/main_loop.h"
#include "core/settings.h"
#include "game/insignia.h"
#include "gfx/prim2d.h"

namespace {

struct Insignia : ::testing::Test {
  void SetUp() override {
    sys_reset_for_tests();
    cfg_fill_defaults(cfg_get_block());
  }
  static void language(int code) { cfg_get_game_options()[kOptLanguage] = static_cast<uint8_t>(code); }
  static int queued() {
    int n = 0, dropped = 0;
    prim2d_get_model_queue(&n, &dropped);
    return n;
  }
};

TEST_F(Insignia, NamesByLanguage) {
  struct name_case {
    int language, rank, long_name, length;
  };
  const name_case cases[] = {
      {1, 0, 1, 11},  // "Private E-1"
      {1, 0, 0, 3},   // "E-1"
      {7, 0, 1, 3},   // the Korean name whatever the long flag
      {7, 2, 0, 3},
      {6, 0, 1, 3},   // the cells "bde"
      {6, 19, 0, 3},  // "mqr"
      {6, 18, 0, 2},  // "qr"
      {1, 12, 1, 18},  // "Lieutenant Colonel"
  };
  for (const name_case &c : cases) {
    language(c.language);
    EXPECT_EQ(rank_print_name(c.rank, 0, 0, c.long_name, 10, 10, 0xffffffff), c.length) << c.language << " " << c.rank;
    EXPECT_EQ(rank_print_name_scaled(c.rank, 0, 0, c.long_name, 10, 10, 2.0f, 0xffffffff), c.length);
  }
  EXPECT_STREQ(rank_get(18)->long_name, rank_get(19)->long_name);
  EXPECT_STREQ(rank_get(18)->short_name, "FM");
  EXPECT_STRNE(rank_get(18)->picture, rank_get(19)->picture);
  EXPECT_STRNE(rank_get(18)->japanese, rank_get(19)->japanese);
}

TEST_F(Insignia, RanksAndGradesAreClamped) {
  EXPECT_EQ(rank_get(-1), rank_get(0));
  EXPECT_EQ(rank_get(31), rank_get(19));
  EXPECT_STREQ(rank_get(31)->picture, "ZL_RANK19");
  EXPECT_EQ(grade_get(-1), grade_get(0));
  EXPECT_EQ(grade_get(9), grade_get(6));
  EXPECT_STREQ(grade_get(6)->picture, "ZL_RANKSS");
}

TEST_F(Insignia, GradeShadowThenColour) {
  const int before = queued();
  grade_draw(4, 100, 50, 0x80);
  grade_draw(-3, 10, 10, 255);  // grade 0
  int n = 0, dropped = 0;
  const prim2d_model_entry *q = prim2d_get_model_queue(&n, &dropped);
  ASSERT_EQ(n, before + 4);
  const prim2d_model_entry &shadow = q[before], &face = q[before + 1];
  EXPECT_FLOAT_EQ(shadow.x, 101);
  EXPECT_FLOAT_EQ(shadow.y, 480 - 51);
  EXPECT_FLOAT_EQ(shadow.r + shadow.g + shadow.b, 0);
  EXPECT_NEAR(shadow.a, 128 / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(face.x, 100);
  EXPECT_FLOAT_EQ(face.r, 1);  // grade A: 0xFF0000
  EXPECT_FLOAT_EQ(face.g, 0);
  EXPECT_NEAR(face.a, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(q[before + 3].r, 128 / 255.0f, 1e-6);  // grade E: 0x808080
  grade_draw_scaled(5, 0, 0, 255, 2.0f);
  q = prim2d_get_model_queue(&n, &dropped);
  EXPECT_FLOAT_EQ(q[n - 1].scale[2], 2.0f);
  EXPECT_NEAR(q[n - 1].g, 128 / 255.0f, 1e-6);  // grade S: 0xFF8000
}

}  // namespace
