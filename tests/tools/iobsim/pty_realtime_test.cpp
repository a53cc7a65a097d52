// Real time over pseudo-terminals: the game's "I/O", "EXTRA_IOB" and "OHMIC SENSOR" threads open
// "COM2" and "COM1" through their settings and talk to the simulator with the real waits.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core/frame_timing.h"
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "io/dio.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "io/wcdio.h"
#include "platform/os/clock.h"
#include "tools/datakit/io_firmware.h"
#include "tools/iobsim/iobsim.h"

namespace {

void write_file(const char *name, const std::vector<uint8_t> &bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool wait_for(const std::function<bool()> &pred, uint32_t ms) {
  uint32_t t0 = os_ms();
  while (os_ms() - t0 < ms) {
    if (pred()) return true;
    os_sleep_ms(5);
  }
  return pred();
}

TEST(IoRealTime, TheThreadsBringTheBusUpAndFollowTheScriptedInputs) {
  write_file("J42.bin", firmware_block_image(4096, kFirmwareCardRw, 1));
  write_file("R58F_1-0-0.bin", firmware_block_image(2048, kFirmwareGunIo, 2));
  write_file("qbio-20030929-v108.bin", firmware_main_image(1024, kFirmwareMainIo));

  iobsim *sim = iobsim_create();
  std::string err;
  ASSERT_TRUE(iobsim_load_scenario_text(sim, "at 300 press trigger0\nat 700 release trigger0\ngunpos 2 77 88\n", &err)) << err;
  ASSERT_TRUE(iobsim_pty_start(sim, "bus.link", "sensor.link", &err)) << err;
  setenv("HB_COM2", "bus.link", 1);
  setenv("HB_COM1", "sensor.link", 1);

  worker_thread *io = thread_create(iothread_main, "I/O", 5);
  worker_thread *gun = thread_create(gunsensor_thread_main, "OHMIC SENSOR", 4);
  ASSERT_NE(io, nullptr);
  ASSERT_NE(gun, nullptr);
  io->start();
  gun->start();

  // The boot's poll: the reset frames alone last 6 s.
  ASSERT_TRUE(wait_for([] { return input_poll_bus_start() != 0; }, 15000));
  ASSERT_EQ(input_poll_bus_start(), 1);
  ASSERT_TRUE(wait_for([] { return dio_start_result() == 1 && wcdio_start_result() == 1; }, 3000));
  input_raw_reset();
  input_logical_reset();

  // The I/O task at 30 frames a second.
  int edges = 0;
  uint32_t t0 = os_ms();
  while (os_ms() - t0 < 1500) {
    input_raw_refresh();
    input_logical_update();
    edges += input_switch_pressed(1);
    frame_set_count(frame_get_count() + 1);
    os_sleep_ms(33);
  }
  EXPECT_EQ(edges, 1);

  float x, y;
  int off, rx = 0, ry = 0;
  EXPECT_TRUE(wait_for([&] { gunsensor_read_gun(2, &x, &y, &off, &rx, &ry); return rx == 77 && ry == 88; }, 2000));
  EXPECT_EQ(gunsensor_get_unit_status(1), 1);

  sys_request_exit();
  EXPECT_TRUE(wait_for([&] { return io->finished.load() && gun->finished.load(); }, 3000));
  EXPECT_EQ(iobsim_get_record(sim).outputs, std::vector<int>{1});
  // The bus start's 64 zero bytes went out before the break: the port waits for them to leave
  // before it drops its input.
  EXPECT_GE(iobsim_get_record(sim).idle_zeros, 64);
  thread_wait_all();
  thread_table_reset_for_tests();
  iobsim_destroy(sim);
}

}  // namespace
