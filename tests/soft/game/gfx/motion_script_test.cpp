// Motion scripts on the rig: each call is followed by one object update, as in a game frame.
#include "gfx/motion_script.h"
#include "motion_fixture.h"

namespace {

int g_done_calls = 0;
int32_t done_on_third(int32_t) { return ++g_done_calls >= 3 ? 1 : 0; }
int choose_negative(int32_t) { return -5; }

class script_test : public rig_test {
protected:
  model_object *o = nullptr;
  void SetUp() override {
    rig_test::SetUp();
    o = obj_create_by_type("RIGMODEL");
    ASSERT_NE(o, nullptr);
    g_done_calls = 0;
  }
  // Calls the player once per frame until it returns non-zero; the call number and the result.
  std::pair<int, int> run(motion_script *p, int limit = 100) {
    for (int call = 1; call <= limit; call++) {
      const int r = motion_script_step(o, p);
      if (r != 0) return {call, r};
      obj_update(o);
    }
    return {0, 0};
  }
};

TEST_F(script_test, StepEndsAsCounted) {
  struct row {
    const char *what;
    motion_step step;
    int want_call, want_frame;
  } rows[] = {
      {"once to the last frame", {7, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, "twenty"}, 20, 19},
      {"two passes over the end", {7, 2, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, "twenty"}, 40, 19},
      {"each update past frame 10 counts", {7, 2, 0, 0, 1.0f, 0, 10, -1, nullptr, nullptr, "twenty"}, 12, 11},
      {"two frames an update", {7, 1, 0, 0, 2.0f, 0, 11, -1, nullptr, nullptr, "twenty"}, 7, 12},
      {"looping two frames an update steps over the end: each wrap is a pass",
       {7, 2, 0, 0, 2.0f, 0, 0, -1, nullptr, nullptr, "twenty"}, 21, 0},
      {"done test on the third call", {7, -1, 0, 0, 1.0f, 0, 0, -1, done_on_third, nullptr, "twenty"}, 3, 2},
      {"reversed from the last frame", {7, 0, 1, 0, 1.0f, 0, 15, -1, nullptr, nullptr, "twenty"}, 5, 15},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    g_done_calls = 0;
    const motion_step table[] = {r.step, {9, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, nullptr}};
    motion_script p{};
    motion_script_start(&p, table, 0);
    const auto [call, result] = run(&p);
    EXPECT_EQ(call, r.want_call);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(motion_get_cur_frame(o), r.want_frame);
    EXPECT_EQ(p.step, 1);
    EXPECT_EQ(motion_script_step(o, &p), -1);  // the next entry ends the script
  }
}

TEST_F(script_test, StartsRoutesAndEnds) {
  motion_script p{};
  EXPECT_EQ(motion_script_step(o, &p), -1);  // not active
  const motion_step empty[] = {{1, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, nullptr}};
  motion_script_start(&p, empty, 0);
  EXPECT_EQ(motion_script_step(o, &p), -1);
  EXPECT_EQ(p.active, 1);
  // A negative choice falls back to next; the first start blends when asked.
  motion_play(o, "once");
  const motion_step table[] = {{3, 0, 0, 1, 1.0f, 4, 4, 2, nullptr, choose_negative, "ten"},
                               {0, 0, 0, 0, 1.0f, 0, 0, -1, nullptr, nullptr, nullptr},
                               {5, 0, 0, 0, 1.0f, 0, 0, 0, nullptr, nullptr, "once"}};
  motion_script_start_blend(&p, table, 42);
  EXPECT_EQ(motion_script_step(o, &p), 3);  // start frame 4 is already the end frame
  EXPECT_EQ(motion_get_first_process(o)->blend_mode, 1);
  EXPECT_EQ(motion_get_first_process(o)->blend_counter, 5);
  EXPECT_EQ((motion_get_cur_task(o)->flags & task_mirror_mask) >> task_mirror_shift, 1u);
  EXPECT_EQ(p.step, 2);
  EXPECT_EQ(motion_script_step(o, &p), 0);
  EXPECT_EQ(motion_get_first_process(o)->blend_mode, 0);  // later steps do not blend
  motion_script_clear(&p);
  EXPECT_EQ(motion_script_step(o, &p), -1);
}

TEST_F(script_test, ChannelScriptSetsRootModesBlendAndMask) {
  motion_process *ch = motion_add_process(o);
  ASSERT_NE(ch, nullptr);
  const process_motion_step table[] = {
      {1, 0, 0, 0, 1.0f, 3, 0, 0, 2, -1, 0, "ARMS", nullptr, nullptr, "ten"},
      {2, 0, 1, 2, 1.0f, 0, 3, 0, 0, 0, 1, nullptr, nullptr, nullptr, "twenty"},
  };
  process_motion_script p{};
  motion_chscript_start(&p, table, 0);
  EXPECT_EQ(motion_chscript_step(o, ch, &p), 0);
  ASSERT_NE(p.task, nullptr);
  EXPECT_EQ(p.task->flags & (task_root_trans_mask | task_root_rot_mask),
            (3u << task_root_trans_shift) | (0u << task_root_rot_shift));
  EXPECT_STREQ(p.task->mask_name, "ARMS");
  EXPECT_EQ(ch->blend_mode, 0);
  EXPECT_EQ(p.task->frame, 0);
  int calls = 1, r = 0;
  while ((r = motion_chscript_step(o, ch, &p)) == 0 && calls < 50) obj_update(o), calls++;
  EXPECT_EQ(r, 1);
  EXPECT_EQ(p.task->frame, 2);  // end frame 2 at two frames an update
  EXPECT_EQ(motion_chscript_step(o, ch, &p), 0);  // second step: blend byte, reversed from the end
  EXPECT_EQ(ch->blend_mode, 1);
  EXPECT_EQ(ch->blend_counter, 5);
  EXPECT_EQ(p.task->frame, 19);
  EXPECT_EQ(p.task->flags & task_root_rot_mask, 3u << task_root_rot_shift);
  EXPECT_EQ((p.task->flags & task_mirror_mask) >> task_mirror_shift, 2u);
  EXPECT_EQ(p.task->mask_name, nullptr);
  EXPECT_EQ(motion_get_cur_task(o), nullptr);  // the first channel is untouched
}

}  // namespace
