// Stage scripts 1, 2, 3 and 5 on the real actor pass: timelines over scripted (area, frame)
// walks, the stage-1 route network and kept hit points, the end sequences, stage 3's hold and
// stage 5's defence.
#include "../stage/actor_fixture.h"

#include "core/sound.h"
#include "enemy/stage1.h"
#include "enemy/stage2.h"
#include "game/caption.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "platform/sound/sound_record.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Steps the stage scripts one frame at a time and checks what each frame leaves behind in
// captions, recorded sounds, area flags and stage-end flags. A test calls stage() first to set the
// stage id and run its init, then at() to place the camera in an area, frame and path, then
// frame() to run the script. All of this state is global, so set-up and tear-down put it back
// around each test. The marker distance is separate from at() and decides when holds and endings
// happen.
class scripts : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    snd_set_attract_cycle(-1);
    sound_record_reset();
    player_begin_stage();
    hud_show();
    area_progress_reset();
    caption_stop();
    campath_unfreeze();
    // Keeps the next marker well ahead: the scripts act on a distance of 0, so a test that wants a
    // hold or an ending sets that itself.
    campath_script_state()->distance = 50.0f;
    // Cleared a second time to drop whatever the calls above recorded.
    sound_record_reset();
  }
  void TearDown() override {
    game_get_flow()->stage_id = 0;
    actor_area()->area_marker = 0;
    actor_area()->path_id = 0;
    campath_set_area_frames(0);
    campath_unfreeze();
    actor_test::TearDown();
  }
  // The id is stored before init because frame() later picks the script by it.
  static void stage(int id) {
    game_get_flow()->stage_id = static_cast<int16_t>(id);
    stage_script_run_init(id);
  }
  // A path of -1 leaves the current path as it is.
  static void at(int area, int frame, int path = -1) {
    actor_area()->area_marker = static_cast<uint8_t>(area);
    campath_set_area_frames(frame);
    if (path >= 0) actor_area()->path_id = static_cast<int16_t>(path);
  }
  static void frame() { stage_script_run_frame(game_get_flow()->stage_id); }
  static int caption() {
    int row = -1;
    caption_current(&row, nullptr);
    return row;
  }
  // Takes the calls recorded since the last take, so reading after each frame gives that frame's
  // sounds alone. Other operations are dropped.
  static std::vector<std::pair<std::string, long>> sounds() {
    std::vector<std::pair<std::string, long>> v;
    for (const sound_call &c : sound_record_take())
      if (c.op == "PlayAudioSub" || c.op == "PlayBgm") v.emplace_back(c.op, c.a);
    return v;
  }
};

using calls = std::vector<std::pair<std::string, long>>;

TEST_F(scripts, stage1_timeline_fires_each_row_once_in_its_first_frame) {
  stage(1);
  struct step {
    int area, frame, caption;  // -1: none started this frame
    calls sound;
  };
  // Areas 0 and 3 probe the edges: frame 0 is too early for the row at 1, and 179 for the one at
  // 180. The last two steps repeat places that fired before.
  const step walk[] = {
      {0, 0, -1, {}},  {0, 1, 24, {}},  {0, 2, -1, {}}, {0, 60, 25, {}}, {3, 179, -1, {}}, {3, 180, 26, {}},
      {15, 1, 25, {{"PlayBgm", -2}, {"PlayAudioSub", 36}, {"PlayBgm", 4}}},
      {16, 1, -1, {}},  // BGM 4 is already playing
      {16, 30, 27, {}}, {16, 90, 28, {}}, {16, 160, 22, {{"PlayAudioSub", 823}, {"PlayAudioSub", 823}}},  // the row's and its caption's
      {15, 1, -1, {}}, {16, 160, -1, {}},  // entering again fires nothing
  };
  for (const step &s : walk) {
    // Stopping the old caption first means that a row read afterwards was started by this very
    // frame.
    caption_stop();
    at(s.area, s.frame, 0);
    frame();
    EXPECT_EQ(caption(), s.caption) << s.area << "/" << s.frame;
    calls got = sounds();
    // Captions play sounds of their own. They are filtered out except for 36 and 823, which the
    // timeline itself plays; music calls all stay.
    std::erase_if(got, [](const auto &c) { return c.first == "PlayAudioSub" && c.second != 36 && c.second != 823; });
    EXPECT_EQ(got, s.sound) << s.area << "/" << s.frame;
  }
}

TEST_F(scripts, a_timeline_sound_under_the_m_flag_takes_the_sub_audio_form) {
  stage(1);
  // Bit n stands for row n: 0x7f sets bits 0 to 6 and leaves bit 7 open, so one row can fire.
  stage1_get_state()->c.timeline_done = 0x7f;  // all but row 7
  game_set_m_flag();
  at(16, 160, 0);
  frame();
  bool sub = false;
  // The id is the same in both forms, so the second argument, 127, is what tells them apart.
  for (const sound_call &c : sound_record_calls()) sub |= c.op == "PlayAudioSub" && c.a == 823 && c.b == 127;
  EXPECT_TRUE(sub);
  // The flag is global and would change the sounds of later tests. The check above is not fatal,
  // so this line runs even when it fails.
  game_clear_m_flag();
}

TEST_F(scripts, stage2_force_rows_fire_in_both_frames_of_their_window) {
  stage(2);
  // Marks rows 0 to 3 as fired.
  stage2_get_state()->c.timeline_done = 0xf;
  for (int a : {11, 12, 15, 16, 19, 20, 21}) {
    for (int f : {0, 1, 2}) {
      // Resetting before each frame shows that frame 1 sets force by itself and does not inherit
      // it from frame 0.
      area_progress_reset();
      actor_area_block();
      at(a, f, 0);
      frame();
      EXPECT_EQ(area_progress()->force, f < 2 ? 1 : 0) << a << "/" << f;
    }
  }
  area_progress_reset();
  // Area 13 has no force row, so even frame 0 of it leaves force alone.
  at(13, 0, 0);
  frame();
  EXPECT_EQ(area_progress()->force, 0);
}

TEST_F(scripts, stage1_ends_only_on_a_route_path) {
  stage(1);
  // The boss counts as beaten from here on; what still holds the ending back is the path.
  parts_zero_body_hp(stage1_get_state()->c.boss_parts);
  at(16, 400, 0);  // path 0 has no route row
  frame();
  EXPECT_EQ(stage1_get_state()->c.end_phase, 0);
  at(0, 20, 3);
  // Frozen by hand to show that entering phase 1 lets the camera go again.
  campath_freeze();
  frame();
  EXPECT_EQ(stage1_get_state()->c.end_phase, 1);
  EXPECT_FALSE(campath_is_frozen());
  EXPECT_EQ(area_progress()->block, 1);
  EXPECT_TRUE(actor_get_ceasefire());
  EXPECT_FALSE(game_get_stage_end());
  // Phase 1 lasts until the boss reports that it is done; only then does the next frame set the
  // end flags.
  stage1_set_boss_done();
  frame();
  EXPECT_EQ(stage1_get_state()->c.end_phase, 2);
  EXPECT_TRUE(game_get_stage_cleared());
  EXPECT_TRUE(game_get_stage_end());
}

TEST_F(scripts, stage1_branch_prefers_paths_neither_visited_nor_ruled_out) {
  struct row {
    int path;
    uint32_t visited;  // bits p - 1
    int damage;
    std::vector<int> allowed;  // chosen branch indices seen over many seeds
  };
  // Path p is bit p - 1, so paths 6 and 7 give 0x20 | 0x40 = 0x60.
  auto b = [](std::initializer_list<int> paths) {
    uint32_t m = 0;
    for (int p : paths) m |= 1u << (p - 1);
    return m;
  };
  // For path 2 with 6 and 7 visited, indices 0 and 1 drop out and only 2 is left. Visited paths
  // and damage both narrow the choice, and when nothing is left the limits are lifted.
  const row rows[] = {
      {2, 0, 0, {0, 1, 2}},
      {2, b({6, 7}), 0, {2}},
      {3, 0, 4, {0, 2}},             // pattern 9 needs the main gun: its branch (7) is ruled out
      {4, 0, 1, {1, 2}},             // the right arm gone: pattern 3's branch (6) out
      {4, 0, 2, {0}},                // the left arm gone: patterns 4 and 5 (branches 7, 8) out
      {4, b({6}), 2, {0, 1, 2}},     // all out: any of the three
      {1, b({2}), 0, {0}},           // one branch only
      {9, b({3, 5}), 0, {1}},
  };
  for (const row &r : rows) {
    std::vector<bool> seen(3, false);
    // The choice is random, so one run proves little. Fixed seeds give the same 60 draws on every
    // run, and stage(1) starts each from a state with no choice made yet.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      stage(1);
      // Seeded after the init, so that nothing drawn there can shift the sequence.
      rnd_seed(seed);
      stage1_get_state()->visited_paths = r.visited;
      at(0, 11, r.path);
      frame();
      stage1_choose_branch(r.damage);
      const int k = stage1_get_state()->chosen_branch;
      // Fatal on purpose: it also keeps an index outside 0 to 2 from reaching seen[k].
      ASSERT_TRUE(std::find(r.allowed.begin(), r.allowed.end(), k) != r.allowed.end())
          << "path " << r.path << " chose " << k;
      seen[k] = true;
      EXPECT_TRUE(stage1_get_state()->visited_paths & (1u << (r.path - 1)));
    }
    // The other direction: each allowed branch has to turn up at least once, or a fixed choice
    // would pass.
    for (int k : r.allowed) EXPECT_TRUE(seen[k]) << "path " << r.path << " never chose " << k;
  }
}

TEST_F(scripts, stage1_branch_is_chosen_once_per_path_after_frame_10) {
  stage(1);
  at(0, 10, 2);
  frame();
  stage1_choose_branch(0);
  // Frame 10 is still too early, so no path is noted as decided.
  EXPECT_EQ(stage1_get_state()->last_path, 0);
  at(0, 11, 2);
  stage1_choose_branch(0);
  EXPECT_EQ(stage1_get_state()->last_path, 2);
  // 9 is no branch index, so a second choice on the same path would overwrite it and show.
  stage1_get_state()->chosen_branch = 9;
  at(0, 12, 2);
  stage1_choose_branch(0);
  EXPECT_EQ(stage1_get_state()->chosen_branch, 9);
}

TEST_F(scripts, stage1_keeps_robot_hit_points_by_placement_id) {
  stage(1);
  actor *a = spawn(cat_eo, 11);
  a->placement.id = 3;
  a->hit_points = 40;
  // The result says whether the robot was already destroyed: 0 lets it live, 1 means it should not
  // return.
  EXPECT_EQ(stage1_restore_hp(a), 0);  // first appearance: stored
  EXPECT_EQ(stage1_get_state()->hp_keep[3], 40);
  a->hit_points = 12;
  stage1_keep_hp(a);
  actor *again = spawn(cat_eo, 11);
  again->placement.id = 3;
  again->hit_points = 40;
  // The kept 12 replaces the fresh 40, so damage carries over to the next robot with the same
  // placement id.
  EXPECT_EQ(stage1_restore_hp(again), 0);
  EXPECT_EQ(again->hit_points, 12);
  again->hit_points = 0;
  stage1_keep_hp(again);  // destroyed
  actor *third = spawn(cat_eo, 11);
  third->placement.id = 3;
  third->hit_points = 40;
  EXPECT_EQ(stage1_restore_hp(third), 1);
  // Ids beyond the table are neither kept nor restored.
  actor *far = spawn(cat_eo, 11);
  // Had id 10 been kept, the 0 stored below would make the second restore return 1.
  far->placement.id = 10;
  far->hit_points = 7;
  EXPECT_EQ(stage1_restore_hp(far), 0);
  far->hit_points = 0;
  stage1_keep_hp(far);
  far->hit_points = 7;
  EXPECT_EQ(stage1_restore_hp(far), 0);
  EXPECT_EQ(far->hit_points, 7);
  // Other stages keep nothing.
  game_get_flow()->stage_id = 2;
  a->placement.id = 4;
  a->hit_points = 0;
  stage1_keep_hp(a);
  // -1 marks an entry with nothing stored, which keeps it distinct from 0 for a destroyed robot.
  EXPECT_EQ(stage1_get_state()->hp_keep[4], -1);
}

TEST_F(scripts, rows_28_and_67_remove_their_placement) {
  for (auto [cat, row] : {std::pair{int(cat_eo), 28}, std::pair{int(cat_er), 67}}) {
    actor *a = spawn(cat, row);
    // Made visible first, so that being hidden afterwards must come from the init.
    a->display->flags |= dobj_active;
    a->on_init(a);
    EXPECT_EQ(a->state, st_delete);
    EXPECT_FALSE(visible(a));
  }
}

TEST_F(scripts, stage3_holds_the_camera_32_frames_in_area_14) {
  stage(3);
  at(13, 50, 0);
  // At the marker but in area 13: distance 0 alone does not hold the camera.
  campath_script_state()->distance = 0.0f;
  frame();
  EXPECT_FALSE(campath_is_frozen());
  at(14, 0, 0);
  // Area 14 with the marker still ahead lays the block at once, while the hold waits for distance
  // 0.
  campath_script_state()->distance = 10.0f;
  frame();
  EXPECT_EQ(area_progress()->block, 1);
  EXPECT_FALSE(campath_is_frozen());
  campath_script_state()->distance = 0.0f;
  int held = 0;
  // The limit of 40 only stops the loop if the stage does not end.
  for (int i = 0; i < 40 && !game_get_stage_end(); ++i) {
    frame();
    if (campath_is_frozen()) ++held;
  }
  EXPECT_EQ(held, 31);  // frozen after 31 frames, released in the 32nd with the stage over
  EXPECT_TRUE(game_get_stage_cleared());
  EXPECT_FALSE(campath_is_frozen());
}

TEST_F(scripts, stage3_timeline_sounds_and_the_first_frame_of_play) {
  stage(3);
  at(0, 0, 0);
  frame();
  EXPECT_EQ(sounds(), (calls{{"PlayAudioSub", 46}}));
  at(11, 1, 0);
  frame();
  // The whole list is compared, so the order counts: the music call comes before the sound.
  EXPECT_EQ(sounds(), (calls{{"PlayBgm", -10}, {"PlayAudioSub", 36}}));
}

// Starts each test in the defence on path 1 with one enemy alive. The guard has to exist before
// the first frame, because an empty area counts as cleared at once.
class stage5 : public scripts {
protected:
  void SetUp() override {
    scripts::SetUp();
    stage(5);
    guard = spawn(cat_er, 0);  // the area is not clear
    at(1, 0, 1);
    frame();  // phase 1: defending
  }
  actor *guard = nullptr;
  // Runs frames until the stage ends or n frames passed; the frames run.
  static int run_out(int n) {
    // Each round runs the script and then the camera hook on a throwaway pose. The result is 0 if
    // the stage had already ended.
    int i = 0;
    for (; i < n && !game_get_stage_end(); ++i) {
      frame();
      pose cam{{0, 0, 0}, {0, 0, 0}};
      campath_run_hook(0, &cam);
    }
    return i;
  }
};

TEST_F(stage5, a_breakthrough_freezes_turns_the_camera_and_ends_uncleared) {
  actor *breaker = spawn(cat_er, 0);
  // Set before the report, which has to take the position over: the actor is deleted before the
  // script's next frame.
  breaker->world_pos = vec3{0, 0, -30};
  actor *other = spawn(cat_er, 0);
  stage5_breakthrough(breaker);
  actor_delete_tree(breaker);  // gone before the script reads the report
  frame();
  EXPECT_TRUE(actor_freeze_flag());
  bool played = false;
  for (const sound_call &c : sound_record_calls()) played |= c.op == "PlayAudioSub" && c.a == 701;
  EXPECT_TRUE(played);
  // The hook turns the camera onto the breaker and brings it in, always finite.
  pose cam{{0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < 60 && campath_path_id() != 3 && actor_freeze_flag(); ++i) {
    frame();
    // A fresh pose each round means cam holds the full offset of one frame, not a sum over many.
    cam = pose{{0, 0, 0}, {0, 0, 0}};
    campath_run_hook(0, &cam);
    ASSERT_TRUE(std::isfinite(cam.pos.z) && std::isfinite(cam.rot.x));
  }
  EXPECT_FALSE(actor_freeze_flag());
  // The target is about 30 units away, so stopping 8 short puts z near -22, well past the limit.
  EXPECT_LT(cam.pos.z, -10.0f);  // moved toward (0, 1.5, -30), short by about 8
  EXPECT_TRUE(other->used);
  at(0, 0, 3);
  // At path 3's marker the stage ends, with the cleared flag withheld.
  campath_script_state()->distance = 0.0f;
  run_out(5);
  EXPECT_TRUE(game_get_stage_end());
  EXPECT_FALSE(game_get_stage_cleared());
}

TEST_F(stage5, a_cleared_area_takes_path_2_and_ends_cleared) {
  frame();
  EXPECT_FALSE(game_get_stage_end());
  actor_delete_tree(guard);
  // The first frame without enemies ends the defence but not the stage: path 2 must still be
  // travelled.
  frame();
  EXPECT_FALSE(game_get_stage_end());
  at(0, 0, 2);
  // On path 2 the ceasefire starts before the marker is reached; the end flags wait for distance
  // 0.
  campath_script_state()->distance = 10.0f;
  frame();
  EXPECT_TRUE(actor_get_ceasefire());
  EXPECT_FALSE(game_get_stage_end());
  campath_script_state()->distance = 0.0f;
  frame();
  EXPECT_TRUE(game_get_stage_end());
  EXPECT_TRUE(game_get_stage_cleared());
}

TEST_F(stage5, a_breakthrough_after_the_clear_still_withholds_the_cleared_flag) {
  actor_delete_tree(guard);
  frame();  // cleared: phase 3
  actor *late = spawn(cat_er, 0);
  // Reported after the area was already cleared: the stage still ends at path 2's marker, but as
  // uncleared.
  stage5_breakthrough(late);
  at(0, 0, 2);
  campath_script_state()->distance = 0.0f;
  run_out(3);
  EXPECT_TRUE(game_get_stage_end());
  EXPECT_FALSE(game_get_stage_cleared());
}

TEST_F(stage5, off_path_1_the_breakthrough_sequence_holds) {
  actor *b = spawn(cat_er, 0);
  stage5_breakthrough(b);
  // On path 4 the frames pass without lifting the freeze or ending the stage.
  at(1, 10, 4);
  run_out(40);
  EXPECT_TRUE(actor_freeze_flag());
  EXPECT_FALSE(game_get_stage_end());
  EXPECT_EQ(area_progress()->block, 1);
}

TEST_F(stage5, reports_do_nothing_on_other_stages) {
  game_get_flow()->stage_id = 4;
  actor *b = spawn(cat_er, 0);
  stage5_breakthrough(b);
  stage5_enemy_killed(b);
  // Back on stage 5, one frame would raise the freeze if the report had been stored.
  game_get_flow()->stage_id = 5;
  frame();
  EXPECT_FALSE(actor_freeze_flag());
}

}  // namespace
