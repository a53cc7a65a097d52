// The stage-13 figure, the hostage and the stage-9 mission target on the soldiers' frame, with the
// scripted motion player: route starts and stops, the knife and the rush, the hostage's calls for
// help by MOVE and BUKA, the target's route of stops and its path ends.
#include "soldier_rig.h"

#include "core/sound.h"
#include "enemy/ally_local.h"
#include "enemy/hostage_local.h"
#include "platform/sound/sound_record.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"

#include <cmath>

namespace {

class figures : public soldier_test {
protected:
  void SetUp() override {
    soldier_test::SetUp();
    snd_set_attract_cycle(-1);
    sound_record_clear();
    mission_target_stage_reset();
    ally_route_reset();
    area_progress_reset();
    game_get_flow()->stage_id = 13;
    at_path(9);
  }
  static void at_path(int path) { actor_area()->path_id = static_cast<int16_t>(path); }
  static bool played(long id) {
    for (const sound_call &c : sound_record_calls())
      if (c.op == "PlayAudioSub" && c.a == id) return true;
    return false;
  }
  // A straight path of n points along -z from z = 20, one unit apart.
  void line(int n) {
    for (int i = 0; i < n && i < kMaxPoints; ++i) {
      points[i] = path_point{};
      points[i].x = static_cast<float>(i % 2);
      points[i].z = 20.0f - static_cast<float>(i);
    }
    n_points = n;
  }
  static float dist(const vec3 &a, const path_point &p) {
    return std::sqrt((a.x - p.x) * (a.x - p.x) + (a.y - p.y) * (a.y - p.y) + (a.z - p.z) * (a.z - p.z));
  }
};

// Figure ----------------------------------------------------------------------------------------

TEST_F(figures, the_figure_keeps_three_points_back_and_needs_four) {
  line(3);
  actor *few = spawn(61);
  actor_step(few);
  EXPECT_EQ(few->state, st_delete);

  line(7);
  actor *a = spawn(61);
  ASSERT_TRUE(to_main(a));
  EXPECT_EQ(a->hit_points, 3);
  EXPECT_EQ(a->placement.path_count, 7);  // the knife and rush points stay readable
  // The first route start on path 9 turns the head marker on with sound 13; the hit handler is
  // the stage's; the first leg is a third of the four route points either way (1).
  EXPECT_TRUE(played(13));
  EXPECT_TRUE(a->flags & af_weak_marker);
  EXPECT_EQ(a->hit_handler, &stage13_target_hit);
  EXPECT_EQ(player().last_start(a), "run_crouch_m_f");
  frames(a, 120);
  EXPECT_TRUE(a->flags & af_weak_marker);
  frames(a, 2);
  EXPECT_FALSE(a->flags & af_weak_marker);  // off once it has lived 121 frames
}

TEST_F(figures, a_stop_fires_or_calls_out_but_never_calls_out_on_paths_13_and_14) {
  line(7);
  struct row {
    int path, count, taunted;
    const char *first;
  } rows[] = {
      {10, 1, 0, "Demo_ally_call_a"},  // after the first attack, with the train flag clear: always
      {10, 0, 0, nullptr},             // before any attack: the attack
      {13, 1, 0, nullptr},
      {14, 1, 0, nullptr},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.path);
    at_path(r.path);
    actor *a = spawn(61);
    ASSERT_TRUE(to_main(a));
    ally_route_choose(10);  // 3 0 0 1: point 3 stops
    ai_slot *s = slot(a);
    s->route_index = 3;
    s->ally_count = static_cast<uint8_t>(r.count);
    s->ally_taunted = static_cast<uint8_t>(r.taunted);
    a->step = 2;
    actor_step(a);
    EXPECT_EQ(a->step, 3);
    const std::string started = player().last_start(a);
    if (r.first) {
      EXPECT_EQ(started, r.first);
      EXPECT_EQ(s->ally_taunted, 1);
      EXPECT_EQ(s->ally_count, r.count);
    } else {
      EXPECT_TRUE(started == "hold_shoot_m_f" || started.rfind("hold_r_", 0) == 0) << started;
      EXPECT_EQ(s->ally_count, r.count + 1);
    }
    actor_delete(a);
  }
}

TEST_F(figures, the_knife_waits_64_frames_then_strikes_from_point_n) {
  line(7);  // route 0..3, knife 4, rush 5 and 6
  at_path(9);
  actor *a = spawn(61);
  ASSERT_TRUE(to_main(a));
  ai_slot *s = slot(a);
  s->route_index = 0;  // path 9's first code: knife
  a->step = 2;
  s->phase = 0;
  const uint8_t before = s->ally_count;
  frames(a, 63);
  EXPECT_EQ(a->step, 2);
  EXPECT_EQ(a->draw_mode, 1);
  frames(a, 1);
  EXPECT_EQ(a->step, 3);
  EXPECT_EQ(player().last_start(a), "attack_knife");
  EXPECT_LT(dist(a->base.pos, points[4]), 1e-4f);
  EXPECT_EQ(s->ally_count, before + 1);
  // The strike's end puts the figure back at its stop with the normal draw.
  player().frames["attack_knife"] = 50;
  for (int i = 0; i < 200 && a->step == 3; ++i) actor_step(a);
  EXPECT_EQ(a->step, 0);  // a new route start
  EXPECT_EQ(a->draw_mode, 0);
}

TEST_F(figures, the_rush_runs_from_n_plus_1_to_n_plus_2_and_returns_to_its_stop) {
  line(7);
  at_path(9);
  actor *a = spawn(61);
  ASSERT_TRUE(to_main(a));
  ai_slot *s = slot(a);
  ally_route_choose(10);  // 3 0 0 1: point 0 rushes
  s->route_index = 0;
  a->step = 2;
  s->phase = 63;
  actor_step(a);
  ASSERT_EQ(a->step, 3);
  EXPECT_EQ(s->move_mode, 6);
  EXPECT_EQ(a->path_index, 5);
  EXPECT_EQ(s->target_point, 6);
  EXPECT_LT(dist(a->base.pos, points[5]), 1e-4f);
  const std::string started = player().last_start(a);
  EXPECT_TRUE(started == "rush_side_shoot_l" || started == "rush_side_drop_r") << started;
  // 0.16 a frame over the 1.41 units between the rush points: nine frames.
  int n = 0;
  while (a->step == 3 && n < 50) {
    actor_step(a);
    ++n;
  }
  EXPECT_EQ(n, 9);
  EXPECT_EQ(a->path_index, 0);
  EXPECT_LT(dist(a->base.pos, points[0]), 1e-4f);
}

TEST_F(figures, six_begun_stops_force_the_next_area_at_the_next_route_start) {
  line(7);
  actor *a = spawn(61);
  ASSERT_TRUE(to_main(a));
  EXPECT_EQ(area_progress()->force, 0);
  slot(a)->ally_count = 6;
  a->step = 0;
  actor_step(a);
  EXPECT_EQ(area_progress()->force, 1);
  EXPECT_EQ(slot(a)->ally_count, 0);
}

// Hostage ---------------------------------------------------------------------------------------

TEST_F(figures, the_hostage_looks_about_and_calls_for_help_by_move_and_buka) {
  struct row {
    int move;
    const char *pose, *look, *help;
    int mirror;
  } rows[] = {
      {0, "prisoner_h", "prisoner_look_f", "prisoner_help_f", 0},
      {1, "prisoner_h", "prisoner_look_l", "prisoner_help_l", 0},
      {2, "prisoner_h", "prisoner_look_l", "prisoner_help_l", 1},
      {3, "prisoner_h_f_s", "prisoner_look_f_s", "prisoner_help_f_s", 0},
      {4, "prisoner_h_l_s", "prisoner_look_l_s", "prisoner_help_l_s", 0},
      {5, "prisoner_h_l_s", "prisoner_look_l_s", "prisoner_help_l_s", 1},
  };
  player().frames["prisoner_look_f"] = player().frames["prisoner_look_l"] = 10;
  player().frames["prisoner_look_f_s"] = player().frames["prisoner_look_l_s"] = 10;
  for (const row &r : rows) {
    SCOPED_TRACE(r.move);
    actor *h = spawn(62, r.move);
    h->placement.buka = 20;
    ASSERT_TRUE(to_main(h));
    frames(h, 1);
    EXPECT_EQ(player().last_start(h), r.pose);
    frames(h, 20);
    EXPECT_EQ(player().last_start(h), r.pose);  // the counter passes BUKA on the next frame
    frames(h, 1);
    EXPECT_EQ(player().last_start(h), r.look);
    EXPECT_EQ(player().starts.back().mirror, r.mirror);
    EXPECT_EQ(h->extra[1], nullptr);
    frames(h, 11);
    EXPECT_EQ(player().last_start(h), r.help);
    EXPECT_NE(h->extra[1], nullptr);  // the help marker
    EXPECT_EQ(h->state, st_main);
    actor_delete(h);
    dlist_init();
  }
}

TEST_F(figures, a_hostage_without_buka_keeps_its_pose_and_move_6_looks_up_after_100_frames) {
  actor *still = spawn(62, 0);
  ASSERT_TRUE(to_main(still));
  frames(still, 300);
  EXPECT_EQ(player().starts_of(still, "prisoner_h"), 1);
  EXPECT_EQ(player().starts.back().motion, "prisoner_h");
  EXPECT_EQ(still->extra[1], nullptr);

  actor *up = spawn(62, 6);
  up->placement.buka = 1;
  ASSERT_TRUE(to_main(up));
  frames(up, 1);
  EXPECT_EQ(player().last_start(up), "prisoner_h_f_s");
  frames(up, 101);
  EXPECT_EQ(player().last_start(up), "prisoner_look_u_s");
  EXPECT_EQ(up->extra[1], nullptr);
  frames(up, 2);
  EXPECT_NE(up->extra[1], nullptr);
  EXPECT_FALSE(played(226));  // the MOVE 6 hostage calls silently
}

// Mission target --------------------------------------------------------------------------------

class targets : public figures {
protected:
  void SetUp() override {
    figures::SetUp();
    game_get_flow()->stage_id = 9;
  }
};

TEST_F(targets, the_route_start_runs_by_path_and_a_stop_code_holds_and_fires) {
  line(4);
  at_path(31);  // 3 2 2 6: arriving at point 1, code 2 holds and fires
  player_set_count_playing(2);
  actor *t = spawn(69);
  ASSERT_TRUE(to_main(t));
  EXPECT_EQ(t->hit_points, 11);  // 3 x 2 + 5 without the timeline's start
  EXPECT_EQ(t->score, 8000);
  EXPECT_EQ(player().last_start(t), "dush_m_W");
  int n = 0;
  while (t->step != 3 && n++ < 200) actor_step(t);
  ASSERT_EQ(t->step, 3);
  EXPECT_EQ(slot(t)->route_index, 1);
  EXPECT_EQ(player().last_start(t), "hold_shoot_m_f");  // code 2
  EXPECT_EQ(slot(t)->move_mode, 7);
}

TEST_F(targets, at_its_path_end_the_target_leaves_except_on_path_39) {
  struct row {
    int path, forced, leaves;
  } rows[] = {{30, 1, 1}, {34, 0, 1}, {38, 0, 1}, {39, 0, 0}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.path);
    line(3);
    area_progress_reset();
    at_path(r.path);
    actor *t = spawn(69);
    ASSERT_TRUE(to_main(t));
    slot(t)->route_index = 40;  // codes past the table read 0: the target only runs
    bool left = false;
    for (int i = 0; i < 600 && !left; ++i) {
      actor_step(t);
      left = t->state == st_delete;
    }
    EXPECT_EQ(left, r.leaves == 1);
    EXPECT_EQ(area_progress()->force, r.forced);
    if (!r.leaves) {
      EXPECT_LE(t->path_index, 2);  // round again from point 0
    }
    actor_delete(t);
  }
}

TEST_F(targets, during_the_hit_cooldown_hits_on_the_target_are_neutral) {
  line(4);
  at_path(33);
  actor *t = spawn(69);
  ASSERT_TRUE(to_main(t));
  EXPECT_EQ(t->display->hit.volume_mode, 1);
  EXPECT_EQ(t->display->hit.surface_kind, 20);
  t->hit_cooldown = 5;
  target_frame(t);
  EXPECT_EQ(t->display->hit.volume_mode, 2);
  EXPECT_EQ(t->display->hit.surface_kind, 0);
}

}  // namespace
