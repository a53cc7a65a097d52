// The I/O loop at exit: the closing request reaches the main board before the loop ends; the
// fatal checks' probes.
#include <gtest/gtest.h>

#include "core/fatal.h"
#include "core/main_loop.h"
#include "io/dio.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "io/iothread.h"
#include "io/wcdio.h"
#include "tests/soft/game/io/io_harness.h"

namespace {

TEST(IoClosing, TheClosingRequestCompletesPlusOnePassBeforeTheLoopEnds) {
  io_rig rig;
  rig_start_io(rig);
  ASSERT_TRUE(rig_run_until([] { return input_poll_bus_start() == 1; }, 20000));
  ASSERT_TRUE(rig_run_until([] { return dio_start_result() == 1 && wcdio_start_result() == 1; }, 2000));
  sys_request_exit();
  int passes = 0;
  while (passes < 200 && !iothread_pass()) {
    ++passes;
    rig_advance(8);
  }
  EXPECT_LT(passes, 200);
  EXPECT_EQ(iobsim_get_record(rig.sim).outputs, std::vector<int>{1});
}

TEST(IoClosing, ADeadBusGivesUpTheClosingRequestAfterItsLimit) {
  io_rig rig;
  rig.scenario("silent 1");
  rig_start_io(rig);
  // Exit requested already (previous test): the loop must still end, within the limit.
  uint32_t t0 = rig_now();
  int passes = 0;
  while (passes < 10000 && !iothread_pass()) {
    ++passes;
    rig_advance(8);
  }
  EXPECT_LE(rig_now() - t0, kClosingLimitMs + 16);
}

TEST(IoFatalProbes, ReportTheBoardsTheWatchdogAndTheGunSensors) {
  const fatal_hw_probes *p = io_fatal_probes();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->io_thread_stopped, &input_watchdog_fired);
  EXPECT_EQ(p->main_board_failed, &dio_failed);
  EXPECT_EQ(p->gun_board_failed, &wcdio_failed);
  int code = -1;
  ASSERT_NE(p->gun_sensor_failed, nullptr);
  EXPECT_EQ(p->gun_sensor_failed(&code), gunsensor_failed());
}

}  // namespace
