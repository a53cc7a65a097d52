// Real time over a pseudo-terminal: the "I/O" and "EXTRA_IOB" threads run the card units while
// this thread steps the card operations as the main loop does, once per 33 ms frame.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>

#include "core/main_loop.h"
#include "core/region.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "io/card_units.h"
#include "io/input.h"
#include "io/iothread.h"
#include "platform/os/clock.h"
#include "tools/datakit/card_kit.h"
#include "tools/datakit/io_firmware.h"
#include "tools/iobsim/iobsim.h"
#include "tools/iobsim/iobsim_card.h"

namespace {

void write_file(const char *name, const std::vector<uint8_t> &bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Steps op once per frame until it returns a non-zero value; that value, or 0 after ms.
int run_frames(const std::function<int()> &op, uint32_t ms) {
  uint32_t t0 = os_ms();
  while (os_ms() - t0 < ms) {
    if (int r = op()) return r;
    os_sleep_ms(33);
  }
  return 0;
}

TEST(CardRealTime, ACardIsRecognisedWrittenAndEjectedByTheIoThreads) {
  write_file("J42.bin", firmware_block_image(4096, kFirmwareCardRw, 1));
  write_file("R58F_1-0-0.bin", firmware_block_image(2048, kFirmwareGunIo, 2));
  write_file("qbio-20030929-v108.bin", firmware_main_image(1024, kFirmwareMainIo));
  for (const card_kit_fixture &f : card_kit_fixtures(0))
    if (f.name == "used") write_file("used.bin", f.image);
  machine_region_reset_for_tests();
  machine_set_region(0);
  cfg_get_block()->bytes[kCfgExhibition] = 0;

  iobsim *sim = iobsim_create();
  std::string err;
  ASSERT_TRUE(iobsim_load_scenario_text(sim, "card save 3 written.bin\n", &err)) << err;
  ASSERT_TRUE(iobsim_pty_start(sim, "bus.link", "", &err)) << err;
  setenv("HB_COM2", "bus.link", 1);

  worker_thread *io = thread_create(iothread_main, "I/O", 5);
  ASSERT_NE(io, nullptr);
  io->start();
  uint32_t t0 = os_ms();
  while (os_ms() - t0 < 15000 && !input_poll_bus_start()) os_sleep_ms(5);
  ASSERT_EQ(input_poll_bus_start(), 1);
  int bits = 0;
  ASSERT_EQ(run_frames([&] { bits = 0; return input_check_boards(&bits); }, 5000), 1);
  EXPECT_EQ(bits, 0);

  cardrw_reset_op(3);
  bool inserted = false;
  EXPECT_EQ(run_frames([&] {
    int r = cardrw_recognize(3);
    if (!inserted && cardrw_get_op_result(3) == kCardOpWaiting) {
      EXPECT_TRUE(iobsim_command(sim, "card insert 3 used.bin", nullptr));
      inserted = true;
    }
    return r == 1 || r == 2 ? r : 0;
  }, 5000), 1);
  EXPECT_EQ(cardrw_get_op_result(3), kCardOpUsedCard);
  carddata_set_field(3, "soldier.playcount", 99);
  cardrw_reset_op(3);
  EXPECT_EQ(run_frames([] { return cardrw_write_soldier(3); }, 5000), 1);
  cardrw_reset_op(3);
  EXPECT_EQ(run_frames([&] {
    if (cardrw_get_op_result(3) == kCardOpEjecting) iobsim_command(sim, "card remove 3", nullptr);
    return cardrw_eject(3);
  }, 5000), 1);

  std::ifstream f("written.bin", std::ios::binary);
  std::vector<uint8_t> card((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(card.size(), 65u);
  EXPECT_EQ(carddata_read_bits(card.data() + 7, 76, 10), 99u);

  sys_request_exit();
  t0 = os_ms();
  while (os_ms() - t0 < 3000 && !io->finished.load()) os_sleep_ms(5);
  EXPECT_TRUE(io->finished.load());
  thread_wait_all();
  thread_table_reset_for_tests();
  iobsim_destroy(sim);
  machine_region_reset_for_tests();
}

}  // namespace
