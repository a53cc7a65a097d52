// Stages 9 and 13 played to their ends on the game-flow rig, on the kit's data set, four players
// aiming. Stage 9: tank 101 shot in the first column, or every tank left alone; the mission target
// beaten ends the stage on path 41 or 40 when the camera arrives. Stage 13: the trains of the
// run-in pass, the target figure is shot over its paths until the camera leaves by path 18 to a
// black screen. Driven by frame numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "enemy/enemy.h"
#include "enemy/stage13.h"
#include "enemy/stage9.h"
#include "game/player_stats.h"
#include "gfx/dlist.h"
#include "stage/area_progress.h"
#include "tests/soft/game/enemy/late_rig.h"

namespace {

constexpr int kTankRow = 17, kTargetRow = 69, kFigureRow = 61, kTrainRow = 6;

actor *tank(int id) {
  for (actor *a : actors_of_row(kTankRow))
    if (a->placement.id == id) return a;
  return nullptr;
}

// Player p's point on an actor: the p-th (wrapping) of the named joints that show on the screen.
bool aim_at_joints(actor *a, const std::vector<const char *> &joints, int p, vec3 *at) {
  std::vector<vec3> shown;
  for (const char *j : joints) {
    vec3 w{};
    int x = 0, y = 0;
    if (joint_at(a, j, &w) && gfx_world_to_screen(0, &w, &x, &y) == 1) shown.push_back(w);
  }
  if (shown.empty()) return false;
  *at = shown[static_cast<size_t>(p) % shown.size()];
  return true;
}
bool aim_at_body(const std::vector<actor *> &actors, int p, vec3 *at) {
  for (actor *a : actors)
    if (aim_at_joints(a, {"N_trunkA", "N_hip", "N_trunkB", "Chest", "Spine"}, p, at)) return true;
  return false;
}

// The sound effect calls of the frame just run.
int effects_played(const flow_rig &rig, size_t from, long id) {
  return static_cast<int>(std::count_if(rig.sounds.begin() + static_cast<std::ptrdiff_t>(from), rig.sounds.end(),
                                        [id](const sound_call &c) { return c.op == "PlayAudioSub" && c.a == id; }));
}

// Stage 9 (EVENT MODE 5) to its end. With shoot_101 the players shoot tank 101 until it is a
// wreck, then the mission target; else the tanks go unshot, except in the frames
// after the first report, when every reported tank is aimed at and takes no hit.
void stage9_to_its_end(bool shoot_101) {
  late_rig r(5, 9, true);
  ASSERT_TRUE(r.join_and_start());
  ASSERT_EQ(game_get_stage_id(), 9);
  ASSERT_EQ(r.playing, 4);
  const stage9_state *s = stage9_state_get();
  path_log log;
  int cleared = -1, end_path = -1, end_distance = -1, wreck_frames = 0, wreck_area = -1;
  int next_frame = -1, reports_after_next = -1;
  std::vector<std::pair<int, int>> reports;  // (frame, tanks reporting in it) of each timeline report
  size_t sounds_before = 0;
  ASSERT_TRUE(r.play_to_end(
      [&](int p, vec3 *at) {
        const stage_progress sp = actor_stage_progress();
        if (shoot_101 && tank(101) && sp.cur_area < 17) return aim_at_body({tank(101)}, p, at);
        if (!shoot_101 && sp.cur_area == 21 && s->timeline_done & (1u << 12) && !(s->timeline_done & (1u << 13)))
          return aim_at_body(actors_of_row(kTankRow), p, at);
        return sp.cur_area >= 28 && aim_at_body(actors_of_row(kTargetRow), p, at);
      },
      12000,
      [&] {
        log.note();
        const stage_progress sp = actor_stage_progress();
        const int through = effects_played(*r.rig, sounds_before, 239);
        sounds_before = r.rig->sounds.size();
        if (s->tank_results_now) {
          if (next_frame >= 0 && reports_after_next < 0) reports_after_next = r.rig->frame - next_frame;
          else reports.push_back({r.rig->frame, through});
        }
        if (s->tank_results_next) next_frame = r.rig->frame;
        // Tank 101's wreck stays in the first column's areas.
        for (int i = 0; i < 128; ++i) {
          actor *a = actor_get(i);
          if (a && a->used && !a->deleted && a->placement.act_no == kTankRow && a->placement.id == 101 &&
              a->state == st_dead && a->spawn_area == 0)
            ++wreck_frames, wreck_area = sp.cur_area;
        }
        if (game_get_stage_end() && end_path < 0)
          cleared = game_get_stage_cleared(), end_path = sp.cur_path, end_distance = sp.marker_distance;
      }))
      << text_of(log.paths);
  const std::string t = r.text();
  // The timeline's two reports reach the tanks in their own frame: the first column's tanks that
  // got through report at once (the wreck does not), the second column's 101..105 (108 and 50
  // have no panel).
  ASSERT_GE(reports.size(), 2u) << t;
  EXPECT_EQ(reports[0].second, shoot_101 ? 6 : 7) << t;
  EXPECT_EQ(reports[1].second, 5) << t;
  // The mission target's report request reaches them a frame later.
  EXPECT_EQ(reports_after_next, 1) << t;
  EXPECT_TRUE(log.has_in_order({0, 19, 30})) << text_of(log.paths);
  EXPECT_EQ(end_path, shoot_101 ? 41 : 40) << text_of(log.paths);
  EXPECT_EQ(end_distance, 0);
  EXPECT_EQ(cleared, shoot_101 ? 0 : 1);
  EXPECT_EQ(stage9_tanks_destroyed(), shoot_101 ? 1 : 0);
  EXPECT_FALSE(r.with("SCRIPT 9 end on path " + std::to_string(end_path)).empty()) << t;
  if (shoot_101) {
    // Destroyed once, reported once as destroyed, never as through; the wreck smoked on through
    // its spawn area and left with the tanks of area 21.
    EXPECT_EQ(r.with("tank 101 destroyed (1 lost)").size(), 1u) << t;
    EXPECT_EQ(r.with("destroyed (").size(), 1u) << t;
    EXPECT_EQ(std::count_if(r.rig->sounds.begin(), r.rig->sounds.end(),
                            [](const sound_call &c) { return c.op == "PlayAudioSub" && c.a == 225; }),
              1);
    EXPECT_GT(wreck_frames, 30);
    EXPECT_EQ(wreck_area, 21);
  } else {
    // Aimed at after their report, the tanks took no hit.
    EXPECT_TRUE(r.with(" hit hp").empty()) << t;
    EXPECT_EQ(r.with("destroyed (").size(), 0u) << t;
  }
  EXPECT_EQ(r.with("got through").size(), shoot_101 ? 13u : 14u) << t;
  r.expect_pools_back_at_next_start(true);
}

TEST(EscortRig, Stage9EndsOnPath41WhenTank101IsShot) { stage9_to_its_end(true); }
TEST(EscortRig, Stage9EndsOnPath40WithEveryTankSafe) { stage9_to_its_end(false); }

// Stage 13 (EVENT MODE 3) to the black screen: the trains pass in area 3; the players shoot the
// target figure (its trunk, or its head) on every path it flees to, until its hits run out or the
// fifth head shot ends the chase; 30 frames on, the camera takes path 18 and the screen goes black
// within 10 of its marker.
void stage13_to_the_black_screen(bool heads) {
  late_rig r(3, 13, true);
  ASSERT_TRUE(r.join_and_start());
  ASSERT_EQ(game_get_stage_id(), 13);
  ASSERT_EQ(r.playing, 4);
  const stage13_state *s = stage13_state_get();
  path_log log;
  int beaten_frame = -1, path18_frame = -1, end_distance = -1, cleared = -1, objects_after = -1;
  std::vector<int> counted;  // the frames of the counted hits
  std::vector<int> gaps;     // frames between counted hits, but for those the figure asked for at once
  bool asked = false;
  int last_left = s->hits_left;
  std::map<int, std::pair<float, float>> train_x;  // each car's leftmost and rightmost x
  int trains_in_chase = 0;
  int32_t scores[4] = {}, beaten_gain = 0;  // the most a player gained in the frame of the last hit
  ASSERT_TRUE(r.play_to_end(
      [&](int p, vec3 *at) {
        for (actor *a : actors_of_row(kFigureRow)) {
          if (!heads && aim_at_joints(a, {"Chest", "Spine"}, p, at)) return true;
          // The head sphere's top, above the chest's box.
          if (heads && aim_at_joints(a, {"N_head"}, p, at)) return at->y += 0.2f, true;
        }
        return false;
      },
      12000,
      [&] {
        log.note();
        for (actor *a : actors_of_row(kTrainRow)) {
          auto [it, fresh] = train_x.try_emplace(a->placement.id, a->base.pos.x, a->base.pos.x);
          it->second = {std::min(it->second.first, a->base.pos.x), std::max(it->second.second, a->base.pos.x)};
          trains_in_chase += actor_stage_progress().cur_path >= 9;
        }
        if (s->hits_left != last_left) {
          if (!counted.empty() && !asked) gaps.push_back(r.rig->frame - counted.back());
          counted.push_back(r.rig->frame), last_left = s->hits_left;
        }
        asked = s->hit_now;
        if (stage13_target_beaten() && beaten_frame < 0) {
          beaten_frame = r.rig->frame;
          for (int i = 0; i < 4; ++i) beaten_gain = std::max(beaten_gain, stats_get_score(i) - scores[i]);
        }
        for (int i = 0; i < 4; ++i) scores[i] = stats_get_score(i);
        if (actor_stage_progress().cur_path == 18 && path18_frame < 0) path18_frame = r.rig->frame;
        if (game_get_stage_end() && cleared < 0) {
          cleared = game_get_stage_cleared();
          end_distance = actor_stage_progress().marker_distance;
          objects_after = 0;
          for (int i = 0; i < actor_count; ++i) objects_after += actor_get(i) && actor_get(i)->used;
        }
      }))
      << text_of(log.paths);
  const std::string t = r.text();
  // The three cars crossed the view on their tracks, and were gone before the chase.
  ASSERT_EQ(train_x.size(), 3u) << t;
  for (const auto &[id, x] : train_x) EXPECT_GT(x.second - x.first, 12.0f) << "train " << id;
  EXPECT_EQ(trains_in_chase, 0);
  // The chase went from path 9 on to the end path.
  EXPECT_TRUE(log.has_in_order({0, 9, 10, 18})) << text_of(log.paths);
  const std::vector<std::string> hits = r.with("SCRIPT 13 target hit");
  ASSERT_FALSE(hits.empty()) << t;
  if (heads) {
    // The fifth head shot ends it at once, with 8000 points to its player.
    EXPECT_NE(hits.back().find("head 5 ends the chase"), std::string::npos) << hits.back();
    EXPECT_GE(beaten_gain, 8000);
    EXPECT_GT(counted.size(), 1u);
    EXPECT_LT(counted.size(), 12u);
  } else {
    EXPECT_LT(beaten_gain, 8000);
    // Twelve counted hits, at most one in 31 frames unless the figure asked for it at once.
    EXPECT_EQ(counted.size(), 12u) << t;
    ASSERT_FALSE(gaps.empty());
    EXPECT_GT(*std::min_element(gaps.begin(), gaps.end()), 30) << t;
    EXPECT_NE(hits.back().find("left 0"), std::string::npos) << hits.back();
  }
  EXPECT_EQ(s->hits_left, 0);
  // The end: phase 1 at the last hit, path 18 over 30 frames later, black within 10 of its marker.
  ASSERT_GE(beaten_frame, 0) << t;
  EXPECT_GT(path18_frame - beaten_frame, 30) << t;
  EXPECT_EQ(r.with("SCRIPT 13 end phase 1").size(), 1u) << t;
  EXPECT_EQ(r.with("SCRIPT 13 end phase 2").size(), 1u) << t;
  EXPECT_EQ(r.with("SCRIPT 13 black screen").size(), 1u) << t;
  EXPECT_LT(end_distance, 10);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(objects_after, 0);
  r.expect_pools_back_at_next_start(true);
}

TEST(EscortRig, Stage13ChasesTheTargetToTheBlackScreen) { stage13_to_the_black_screen(false); }
TEST(EscortRig, Stage13EndsAtTheFifthHeadShot) { stage13_to_the_black_screen(true); }

}  // namespace
