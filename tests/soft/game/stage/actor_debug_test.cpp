// Developer tools: the overlay's slot search and label place, the held debug camera.
#include "actor_fixture.h"
#include "stage/actor_debug.h"

#include <string>

using actor_debug = actor_test;

TEST_F(actor_debug, with_no_living_actor_the_overlay_moves_one_slot_on) {
  debug_set_overlay(1);
  // The search wraps at the end of the pool: 129 steps on from 127 make 256, which is slot 0 again
  // with 128 slots.
  debug_set_overlay_slot(127);
  debug_overlay_frame();
  EXPECT_EQ(debug_overlay_slot(), 0);  // 129 tests from 127 end on the slot after it
  actor *a = spawn(cat_er, 0);
  actor *b = spawn(cat_er, 0);
  // used stays 1, so deleted alone has to make the search pass over a and settle on b.
  a->deleted = 1;
  debug_set_overlay_slot(0);
  debug_overlay_frame();
  EXPECT_EQ(debug_overlay_slot(), b->slot);
  debug_overlay_frame();
  EXPECT_EQ(debug_overlay_slot(), b->slot);  // stays on a living actor
  debug_overlay_off();
}

TEST_F(actor_debug, label_places) {
  struct label_case {
    int projected, sx, sy, x, y;
  };
  // A projected label starts 40 left of its point and is then held within 0 to 510 across and 0 to
  // 420 down: 300 gives 260, 600 gives 560 and so 510, 10 gives -30 and so 0. An unprojected one
  // goes to 8, 8 whatever its point.
  const label_case cases[] = {
      {1, 600, 100, 510, 100}, {0, 600, 100, 8, 8}, {1, 10, -5, 0, 0}, {1, 300, 470, 260, 420}};
  for (const label_case &c : cases) {
    int x, y;
    debug_label_origin(c.projected, c.sx, c.sy, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(actor_debug, direction_letters_in_their_order) {
  char s[32];
  debug_direction_letters(0x01 | 0x08 | 0x80, 0x0F, s, sizeof s);
  EXPECT_EQ(std::string(s), "EUEDERELFRUR");
  debug_direction_letters(0, 0, s, sizeof s);
  EXPECT_EQ(std::string(s), "");
  debug_direction_letters(0xFF, 0x0F, s, 5);  // bounded
  EXPECT_EQ(std::string(s), "EUED");
}

TEST_F(actor_debug, the_held_camera_keeps_the_first_pose) {
  debug_stage_init();
  debug_set_camera(1);
  debug_camera_frame();
  pose first{{1, 2, 3}, {0.1f, 0.2f, 0.3f}};
  pose p = first;
  campath_run_hook(0, &p);
  pose p1 = first;
  campath_run_hook(1, &p1);
  EXPECT_EQ(p.pos.x, 1);
  debug_camera_frame();
  pose moved{{9, 9, 9}, {1, 1, 1}};
  pose moved0 = moved;
  // Both hooks must overwrite the new pose with the one they saw first, even with a camera frame
  // run in between.
  campath_run_hook(0, &moved0);
  campath_run_hook(1, &moved);
  EXPECT_FLOAT_EQ(moved0.pos.x, 1);
  EXPECT_FLOAT_EQ(moved.pos.z, 3);
  EXPECT_NEAR(moved.rot.y, 0.2f, 1e-6);
  debug_set_camera(0);
  debug_camera_frame();
  pose free_pose = moved;
  // The held x is 1, so a hook still in place would turn this 5 back into 1.
  free_pose.pos.x = 5;
  campath_run_hook(0, &free_pose);  // no hook installed
  EXPECT_EQ(free_pose.pos.x, 5);
}
