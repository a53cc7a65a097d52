// Pixels drawn by the GL backend, read back and compared with the fixed-function formulas.
#include "gl_fixture.h"

TEST_F(gl_test, clear_fills_the_back_buffer_and_a_one_pixel_quad_lands_on_its_pixel) {
  ASSERT_EQ(dev->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF102030, 1.0f, 0), d3d_ok);
  ASSERT_EQ(dev->begin_scene(), d3d_ok);
  plain_states();
  quad(100, 50, 101, 51, 0xFFFF0000);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 100, 50), 0xFFFF0000u);
  EXPECT_EQ(at(px, 101, 50), 0xFF102030u);
  EXPECT_EQ(at(px, 99, 50), 0xFF102030u);
  EXPECT_EQ(at(px, 100, 51), 0xFF102030u);
  EXPECT_EQ(at(px, 100, 49), 0xFF102030u);
}
