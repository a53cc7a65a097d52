// The whole-run traces: task times per pass on an injected clock, the pool counts following what
// is taken and given back, the FRAME, POOLS, ONLINE and CARD lines, and one CARD line for each card
// operation that ends.
#include <cstdlib>
#include <cstdio>
#include <string>

#include "core/file_table.h"
#include "core/run_trace.h"
#include "core/task.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "platform/os/clock.h"
#include "platform/os/memory.h"
#include "stage/boss_parts.h"
#include "tests/soft/game/io/card_test_rig.h"
#include "tests/soft/game/stage/actor_fixture.h"

namespace {
// The traces read their switches once: on before any test runs.
const bool kTracesOn = setenv("HB_TRACE_FLOW", "1", 1) == 0 && setenv("HB_TRACE_FRAMES", "1", 1) == 0 &&
                       setenv("HB_TRACE_STAGE", "1", 1) == 0;

int64_t g_now = 0;
int64_t fake_now(void *) { return g_now; }
void fake_sleep(void *, uint32_t ms) { g_now += static_cast<int64_t>(ms) * 10000; }
int32_t takes_100(task_node *) { g_now += 100; return 0; }
int32_t takes_300(task_node *) { g_now += 300; return 0; }

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RunTrace, EachPassTimesItsTasksInRunOrderAndTheFrameLineNamesThem) {
  ASSERT_TRUE(kTracesOn);
  const os_clock_source clock{fake_now, fake_sleep, nullptr};
  os_clock_inject(&clock);
  task_list_init();
  task_register("SLOW", takes_300, 0x20);
  task_register("QUICK", takes_100, 0x10);
  int n = -1;
  task_set_timing(false);
  task_run_all();
  task_last_times(&n);
  EXPECT_EQ(n, 0) << "timing off";
  task_set_timing(true);
  task_run_all();
  const task_time *t = task_last_times(&n);
  ASSERT_EQ(n, 2) << "head and tail are not timed";
  EXPECT_STREQ(t[0].name, "QUICK");
  EXPECT_EQ(t[0].ticks, 100);
  EXPECT_STREQ(t[1].name, "SLOW");
  EXPECT_EQ(t[1].ticks, 300);
  testing::internal::CaptureStdout();
  trace_frame_work(7, 50000);  // ticks of 0.1 us
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "FRAME f=7 work=5000 QUICK=10 SLOW=30\n");
  task_set_timing(false);
  task_list_clear();
  os_clock_inject(nullptr);
}

TEST(RunTrace, PoolCountsFollowWhatIsTakenAndComeBackWhenItIsGiven) {
  dlist_init();
  dlist_init_work_pools();
  const pool_counts before = trace_read_pools();
  display_object *a = dlist_create_object(nullptr, nullptr, nullptr);
  display_object *b = dlist_create_object(nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  object_ext *w = dlist_alloc_work(1);
  ASSERT_TRUE(w);
  std::FILE *f = file_open("run_trace_pool.txt", "wb");
  ASSERT_TRUE(f);
  pool_counts during = trace_read_pools();
  EXPECT_EQ(during.objects, before.objects + 2);
  EXPECT_EQ(during.ext[1], before.ext[1] + 1);
  EXPECT_EQ(during.ext[0], before.ext[0]);
  EXPECT_EQ(during.files, before.files + 1);
  dlist_free_work(w);
  dlist_free_object(a);
  dlist_free_object(b);
  file_close(f);
  const pool_counts after = trace_read_pools();
  char x[384], y[384];
  trace_format_pools(before, x, sizeof x);
  trace_format_pools(after, y, sizeof y);
  // The heap may move; every pool is back where it was.
  EXPECT_EQ(std::string(x).substr(0, std::string(x).find(" heap=")), std::string(y).substr(0, std::string(y).find(" heap=")));
}

char *volatile g_block = nullptr;

TEST(RunTrace, TheHeapInUseFollowsABlockTakenAndGiven) {
  const uint64_t before = os_heap_in_use();
  ASSERT_GT(before, 0u);
  g_block = static_cast<char *>(std::malloc(8 << 20));
  ASSERT_NE(g_block, nullptr);
  g_block[0] = 1;
  EXPECT_GE(os_heap_in_use(), before + (8u << 20));
  std::free(g_block);
  EXPECT_LT(os_heap_in_use(), before + (1u << 20));
}

TEST(RunTrace, OnlineStatusesAreLoggedWhenTheyChangeAndPoolsAtEachCall) {
  testing::internal::CaptureStdout();
  trace_online("banner", 2);
  trace_online("banner", 2);
  trace_online("service", 1);
  trace_online("banner", 3);
  trace_online("service", 1);
  trace_pools();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find("POOLS")), "ONLINE banner 2\nONLINE service 1\nONLINE banner 3\n");
  EXPECT_NE(out.find("POOLS f="), std::string::npos);
  EXPECT_NE(out.find(" arena="), std::string::npos);
}

using RunTraceBoss = actor_test;

// The pilot aims at these points: the marker's own screen point, and the gauge's events once each.
TEST_F(RunTraceBoss, AMarkerGivesItsScreenPointEverySixthFrameAndTheGaugeItsEvents) {
  gfx_init_cameras();
  const pose cam{};
  gfx_set_camera_pose(&cam, camera_id{0});
  actor *boss = spawn(cat_eo, 7);
  ASSERT_NE(boss, nullptr);
  boss->base.pos = boss->display->position = {1.5f, 0.5f, -10.0f};
  boss->hit_points = 40;
  testing::internal::CaptureStdout();
  display_object *g = parts_gauge_create(boss, nullptr, 0, 0, 0, 80, "BOSS");
  display_object *m = parts_marker_create_body(boss, 0, 1.0f, 0);
  ASSERT_TRUE(g && m);
  for (int i = 0; i < 12; ++i) {
    m->update(m);
    g->update(g);
  }
  boss->state = st_dead;
  g->update(g);
  g->update(g);
  const std::string out = testing::internal::GetCapturedStdout();
  const vec3 point{1.5f, 1.5f, -10.0f};
  int x = 0, y = 0;
  const int seen = gfx_world_to_screen(0, &point, &x, &y);
  ASSERT_NE(seen, 0);
  EXPECT_GT(x, 320) << "right of the middle";
  EXPECT_LT(y, 240) << "above the middle";
  const std::string line = "stage: BOSS part -1 hp 40 at " + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(seen) + "\n";
  EXPECT_EQ(count_of(out, line), 2) << out;
  EXPECT_EQ(count_of(out, "stage: BOSS part"), 2) << out;
  EXPECT_EQ(count_of(out, "stage: BOSS appears BOSS hp 80\n"), 1) << out;
  EXPECT_EQ(count_of(out, "stage: BOSS down BOSS hp 40\n"), 1) << out;
}

using RunTraceCards = CardRigTest;

// A step called again after its operation ended logs nothing more.
TEST_F(RunTraceCards, EachCardOperationThatEndsIsTracedOnce) {
  start();
  testing::internal::CaptureStdout();
  EXPECT_EQ(recognize(2, "used"), kCardOpUsedCard);
  cardrw_recognize(2);
  cardrw_reset_op(2);
  ASSERT_EQ(run([&] { return cardrw_write_soldier(2); }), 1);
  cardrw_write_soldier(2);
  cardrw_reset_op(2);
  ASSERT_EQ(run([&] { return cardrw_eject(2); }, 200), 0) << "waits until the card is taken";
  sim("card remove 2");
  ASSERT_EQ(run([&] { return cardrw_eject(2); }), 1);
  cardrw_eject(2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, "CARD slot 2 recognize 4\n"), 1) << out;
  EXPECT_EQ(count_of(out, "CARD slot 2 write 1\n"), 1) << out;
  EXPECT_EQ(count_of(out, "CARD slot 2 eject 1\n"), 1) << out;
  EXPECT_EQ(count_of(out, "CARD slot"), 3) << out;
}
}  // namespace
