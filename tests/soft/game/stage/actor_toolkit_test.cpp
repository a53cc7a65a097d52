// The kinds' toolkit: path cursor, effect-script schedule, sound fall-off, oscillators, sway.
#include "actor_fixture.h"
#include "stage/actor_crew.h"
#include "stage/actor_debris.h"
#include "stage/actor_toolkit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/datakit/campath_kit.h"

using actor_toolkit = actor_test;

namespace {
// Calls the toolkit's functions directly with small literal inputs, mostly without running a
// frame. Much of the state belongs to the caller and goes in by pointer: a cursor packed in 32
// bits, an oscillator, a sway, a footstep counter. A test therefore starts such a value, steps it
// and reads it back. The points built here lie on the x axis at their own index, so the x of a
// pose reads directly as a position in points.
path_point line_point(float x) {
  path_point p{};
  p.x = x;
  return p;
}
}  // namespace

TEST_F(actor_toolkit, a_forward_cursor_stops_at_the_last_point_in_its_fourth_step) {
  static const path_point pts[5] = {line_point(0), line_point(1), line_point(2), line_point(3),
                                    line_point(4)};
  actor *a = spawn(cat_er, 0, false);
  a->path_points = pts;
  a->placement.path_count = 5;
  // A point is 16 units and the top byte holds the step, so one point per step gives 16. The
  // positions run 16, 32, 48, 64, and 64 is the last of five points, hence the stop in the fourth
  // step.
  uint32_t c = actor_path_cursor_set(a, 0, 0, actor_path_speed_points(1), 0, 0);
  EXPECT_EQ(c >> 24, 16u);
  std::vector<int> stops;
  for (int i = 0; i < 4; ++i) stops.push_back(actor_path_cursor_step(a, &c));
  EXPECT_EQ(stops, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(actor_path_cursor_position(c), 64);
  pose p;
  ASSERT_TRUE(actor_path_cursor_pose(a, c, &p));
  EXPECT_FLOAT_EQ(p.pos.x, 4);

  c = actor_path_cursor_set(a, 0, 8, 0.25f, 0, 0);  // half a point per step
  ASSERT_TRUE(actor_path_cursor_pose(a, c, &p));
  // Position 8 is half of 16 units, so the pose is interpolated midway between points 0 and 1.
  EXPECT_FLOAT_EQ(p.pos.x, 0.5f);

  // A speed of 0.5 is 16 units: 60 + 16 = 76, less the path length of 64, leaves 12, and a looping
  // cursor reports no stop.
  c = actor_path_cursor_set(a, 0, 60, 0.5f, 0, 1);  // looping wraps by the path length
  EXPECT_EQ(actor_path_cursor_step(a, &c), 0);
  EXPECT_EQ(actor_path_cursor_position(c), 12);

  // 8 - 16 would fall below the start, so the position is held at 0 and the stop is reported.
  c = actor_path_cursor_set(a, 0, 8, 0.5f, 1, 0);  // reverse stops at 0
  EXPECT_EQ(actor_path_cursor_step(a, &c), 1);
  EXPECT_EQ(actor_path_cursor_position(c), 0);
  // The step has only one byte, so a speed too large for it is held at 255 rather than cut off.
  EXPECT_EQ(actor_path_cursor_set(a, 0, 0, 100.0f, 0, 0) >> 24, 255u);
}

TEST_F(actor_toolkit, a_cursor_without_points_reads_none) {
  actor *a = spawn(cat_er, 0, false);
  uint32_t c = actor_path_cursor_set(a, 0, 0, 0.5f, 0, 0);
  pose p{};
  EXPECT_EQ(actor_path_cursor_pose(a, c, &p), 0);
  // Reports the end at once, so a caller that steps until the stop does not wait for ever on an
  // empty path.
  EXPECT_EQ(actor_path_cursor_step(a, &c), 1);
}

TEST_F(actor_toolkit, effect_script_frames) {
  // From frame 50, with -1 for no last frame, every 3 frames. The fires fall on multiples of 3
  // (51, 54, 57), not on 50, 53, 56.
  const effect_script_entry every3{50, -1, 3, 0, 0, nullptr};
  // First and last frame are both included, so equal values fire exactly once.
  const effect_script_entry once{10, 10, 1, 0, 0, nullptr};
  std::vector<int> fired;
  for (int f = 0; f < 60; ++f)
    if (actor_effect_script_fires(&every3, f)) fired.push_back(f);
  EXPECT_EQ(fired, (std::vector<int>{51, 54, 57}));
  fired.clear();
  for (int f = 0; f < 60; ++f)
    if (actor_effect_script_fires(&once, f)) fired.push_back(f);
  EXPECT_EQ(fired, (std::vector<int>{10}));
}

TEST_F(actor_toolkit, sound_falloff_by_distance) {
  EXPECT_EQ(actor_sound_falloff_volume(100, 10, 100), -10000);
  EXPECT_EQ(actor_sound_falloff_volume(500, 10, 100), -10000);
  EXPECT_EQ(actor_sound_falloff_volume(1, 10, 100), 0);
  // Halfway through the range: (55 - 10) / (100 - 10) = 0.5 of -10000.
  EXPECT_EQ(actor_sound_falloff_volume(55, 10, 100), -5000);
  // Near and far are equal here, so the range is 0 and cannot be divided by.
  EXPECT_EQ(actor_sound_falloff_volume(5, 10, 10), 0);  // no range: near or silent
}

TEST_F(actor_toolkit, a_weaker_swing_changes_nothing) {
  oscillator o{};
  actor_osc_start(&o, 10, 0.9f, 90, 30, 5, 0.9f, 0, 60);
  EXPECT_EQ(o.blend, 10);
  const oscillator before = o;
  // The first amplitude is weaker, 8 in size against 10, and the call is dropped whole. The larger
  // 50 against 5 in the second set of values does not get it through.
  actor_osc_start(&o, -8, 0.5f, 0, 10, 50, 0.5f, 0, 10);
  EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0);
  actor_osc_step(&o);
  // One step: the amplitude decays to 10 * 0.9 = 9, the phase moves on to 90 + 30 = 120 degrees,
  // and the blend counts down from 10 to 9.
  EXPECT_FLOAT_EQ(o.amp_a, 9);
  EXPECT_FLOAT_EQ(o.phase_a, 120);
  EXPECT_EQ(o.blend, 9);
  float a, b;
  actor_osc_value(&o, &a, &b);  // 1/10 of the way to the new swing, 9/10 from rest
  EXPECT_NEAR(a, 9 * std::sin(120 * 3.1415927f / 180) * 0.1f, 1e-4);
}

TEST_F(actor_toolkit, sway_moves_around_the_base) {
  sway s;
  actor_sway_init(&s, 1);
  const pose base{{1, 2, 3}, {0.1f, 0.2f, 0.3f}};
  pose out;
  float max_dx = 0;
  // The same base goes in every time and the offset is not added up, so the figure cannot drift
  // past the sum of its channels.
  for (int i = 0; i < 90; ++i) {
    actor_sway_apply(&s, &base, &out);
    max_dx = std::max(max_dx, std::fabs(out.pos.x - base.pos.x));
    EXPECT_FLOAT_EQ(out.rot.y, base.rot.y);
  }
  EXPECT_GT(max_dx, 0.5f);
  EXPECT_LE(max_dx, 1.1f + 1e-4f);  // channels 1 and 3: 1.0 + 0.1
}

TEST_F(actor_toolkit, weapon_rows_outside_the_table_have_no_model) {
  EXPECT_STREQ(weapon_model_name(1), "ZL_AK");
  EXPECT_STREQ(weapon_model_name(15), "ZL_LOUDSPEAKER");
  EXPECT_EQ(weapon_model_name(16), nullptr);
  EXPECT_EQ(weapon_model_name(-1), nullptr);
  EXPECT_FLOAT_EQ(weapon_model_table()[6].muzzle.z, 1.0f);
}

TEST_F(actor_toolkit, wobbles_count_down) {
  uint8_t c[3] = {0, 0, 0};
  actor_wobble_start(c, 1);
  float a = 0, b = 0;
  // Four calls are enough to run c[1] down to 0.
  for (int i = 0; i < 4; ++i) actor_wobble_angles(c, &a, &b);
  EXPECT_EQ(c[1], 0);
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 360);
  actor_wobble_start(c, 7);  // unknown type
  // The bytes are unsigned, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(c[0] + c[1] + c[2], 0);
}

TEST_F(actor_toolkit, demo_skip_inside_its_areas_on_a_press) {
  kit_campath paths;
  // Ten paths, 0 to 9, so the target path 9 used below exists.
  for (int p = 0; p < 10; ++p) paths.paths.push_back(kit_campath_line(p, 4, 0, 1, 0, -1, 180, {2}));
  const std::vector<uint8_t> file = kit_campath_file(paths);
  ASSERT_EQ(campath_load_bytes("demo.pat", file.data(), file.size(), 0), 1);
  spawn(cat_er, 0);
  spawn(cat_er, 0);
  actor_area()->area_marker = 3;
  campath_set_area_frames(1);
  // Pressed before the refusals are checked, so those come from the frame count and the area
  // range, not from a missing press.
  player_set_pressed(1);
  EXPECT_EQ(stage_demo_skip(2, 4, 9), 0);  // the frame after the change: not yet
  campath_set_area_frames(5);
  EXPECT_EQ(stage_demo_skip(4, 6, 9), 0);  // another range
  EXPECT_EQ(stage_demo_skip(2, 4, 9), 1);
  // The skip also empties the pool, so no actor of the skipped scene is carried over to the new
  // path.
  EXPECT_EQ(actor_used_count(), 0);
  EXPECT_EQ(campath_get_current_path_id(0), 9);
  player_set_pressed(0);
  EXPECT_EQ(stage_demo_skip(2, 4, 9), 0);
}

TEST_F(actor_toolkit, aim_takes_a_player_within_8_degrees_half_the_time) {
  player_set_count_playing(2);
  const vec3 from{0, 0, 0}, ahead{0, 0, 1};
  const vec3 off{std::sin(0.16f) * 100, 0, std::cos(0.16f) * 100};  // about 9 degrees aside
  const vec3 near{std::sin(0.12f) * 100, 0, std::cos(0.12f) * 100};  // about 7 degrees
  player_set_position(0, &off);
  player_set_position(1, &off);
  vec3 t;
  // Repeated because the choice is random: a player outside the cone must not be taken even once.
  // The target is then the point 50 ahead.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(actor_aim_player_or_ahead(nullptr, &from, &ahead, &t), -1);
  EXPECT_FLOAT_EQ(t.z, 50);
  player_set_position(1, &near);
  int taken = 0;
  for (int i = 0; i < 200; ++i) {
    int p = actor_aim_player_or_ahead(nullptr, &from, &ahead, &t);
    EXPECT_TRUE(p == -1 || p == 1);
    taken += p == 1;
  }
  // About 100 of 200 are expected. The wide bounds keep an even chance from failing the test by
  // bad luck.
  EXPECT_GT(taken, 50);
  EXPECT_LT(taken, 150);
  const vec3 zero{0, 0, 0};
  player_set_position(0, &zero);
  player_set_position(1, &zero);
}

TEST_F(actor_toolkit, footstep_counter_plays_once_per_step) {
  int8_t c = -5;
  std::vector<int> plays;
  for (int i = 0; i < 5; ++i) plays.push_back(actor_footstep_count(&c, 1));
  // The count starts again from 0 when the foot comes down, so -5 gives 1, 2, 3. The sound plays
  // at 3 and not again while contact lasts.
  EXPECT_EQ(plays, (std::vector<int>{0, 0, 1, 0, 0}));
  for (int i = 0; i < 200; ++i) actor_footstep_count(&c, 1);
  // Held at 100, so a long stand cannot overflow the int8_t; the other direction stops at -100.
  EXPECT_EQ(c, 100);
  EXPECT_EQ(actor_footstep_count(&c, 0), 0);
  EXPECT_EQ(c, -1);  // reset to 0 from a positive count, then down
  for (int i = 0; i < 200; ++i) actor_footstep_count(&c, 0);
  EXPECT_EQ(c, -100);
}

TEST_F(actor_toolkit, debris_flies_falls_and_ends_by_mode) {
  const pose from{{0, 5, 0}, {0, 90, 0}};
  display_object *d = actor_debris_init(0, &from, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->bias, 1000.0f);
  int frames = 1;
  float last_y = d->position.y;
  bool fell = false;
  // The limit of 500 ends the loop if the debris never reports its end.
  while (!actor_debris_update(d) && frames < 500) {
    fell = fell || d->position.y < last_y;
    last_y = d->position.y;
    ++frames;
  }
  EXPECT_EQ(frames, 150);
  EXPECT_TRUE(fell);
  // The update only reports the end; freeing the object is left to the caller.
  dlist_free_object(d);

  display_object *k = actor_debris_init(0, &from, 1);  // kept until the marker changes
  // Well past the 150 frames that end mode 0, so this mode has no time limit of that length.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(actor_debris_update(k), 0);
  campath_script_state()->marker_index += 1;
  EXPECT_EQ(actor_debris_update(k), 1);
  dlist_free_object(k);
}

TEST_F(actor_toolkit, name_lists_end_at_a_null_name) {
  static const name_value list[] = {{"N_head", 3}, {"N_arm", 5}, {nullptr, 0}};
  ASSERT_NE(name_list_find(list, "N_arm"), nullptr);
  EXPECT_EQ(name_list_find(list, "N_arm")->value, 5);
  EXPECT_EQ(name_list_find(list, "N_leg"), nullptr);
  // A null list is accepted and reads as one without entries.
  EXPECT_EQ(name_list_find(nullptr, "N_arm"), nullptr);
}

TEST_F(actor_toolkit, the_crew_figure_rises_and_ducks) {
  actor *car = spawn(cat_eo, 0);
  display_object *crew = actor_crew_create(car, "man1");
  ASSERT_NE(crew, nullptr);
  actor_crew_duck(crew);  // not shown: nothing
  EXPECT_EQ(actor_crew_state(crew), crew_down);
  EXPECT_FLOAT_EQ(actor_crew_height(crew), -0.3f);
  // A hit is placed on the figure while it is down, and it must not count as a head hit.
  crew->hit.hit_prev = 1;
  crew->hit.record.joint = 3;
  EXPECT_EQ(actor_crew_head_hit(car, crew), 0);
  actor_crew_rise(crew);
  // A full move takes crew_move_frames updates; the end height and state are only checked after
  // the last of them.
  for (int i = 0; i < crew_move_frames; ++i) actor_crew_update(crew);
  EXPECT_EQ(actor_crew_state(crew), crew_up);
  EXPECT_FLOAT_EQ(actor_crew_height(crew), 0.15f);
  EXPECT_TRUE(crew->flags & dobj_active);
  actor_crew_duck(crew);
  for (int i = 0; i < crew_move_frames; ++i) actor_crew_update(crew);
  EXPECT_EQ(actor_crew_state(crew), crew_down);
  // Once the duck is complete the figure is hidden and its display object is inactive, so it is
  // not enough to look at the state alone.
  EXPECT_FALSE(actor_crew_shown(crew));
  EXPECT_FALSE(crew->flags & dobj_active);
  actor_crew_delete(crew);
}
