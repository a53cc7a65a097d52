// The card tests' rig: the four boards of the simulator brought up over the in-memory bus, the
// card units started, region J, and helpers that step card operations frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "core/region.h"
#include "core/settings.h"
#include "io/card_cache.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "io/card_units.h"
#include "io/input.h"
#include "io/iobus.h"
#include "io/iothread.h"
#include "tests/soft/game/io/io_harness.h"
#include "tools/datakit/card_kit.h"
#include "tools/datakit/io_firmware.h"
#include "tools/iobsim/iobsim_card.h"

inline void card_rig_write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CardRigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card_rig_write_file("J42.bin", firmware_block_image(4096, kFirmwareCardRw, 1));
    card_rig_write_file("R58F_1-0-0.bin", firmware_block_image(2048, kFirmwareGunIo, 2));
    card_rig_write_file("qbio-20030929-v108.bin", firmware_main_image(1024, kFirmwareMainIo));
    card_rig_write_file("vardel-2134-c45.bin", firmware_main_loader());
    machine_region_reset_for_tests();
    machine_set_region(0);
    cfg_get_block()->bytes[kCfgExhibition] = 0;
    for (const card_kit_fixture &f : card_kit_fixtures(0)) fixtures_[f.name] = f.image;
  }
  void TearDown() override { machine_region_reset_for_tests(); }

  // Brings the bus up and waits until the four units have started.
  void start(const std::string &scenario = "") {
    if (!scenario.empty()) rig.scenario(scenario);
    rig_start_io(rig);
    ASSERT_TRUE(rig_run_until([] { return input_poll_bus_start() != 0; }, 90000));
    int bits = 0;
    ASSERT_TRUE(rig_run_until([&] { bits = 0; return input_check_boards(&bits) == 1; }, 5000));
    errbits = bits;
  }
  // Runs one frame (four I/O passes) after each step until step() returns non-zero; the value,
  // or 0 when frames ran out.
  int run(const std::function<int()> &step, int frames = 2000) {
    for (int i = 0; i < frames; ++i) {
      int r = step();
      if (r) return r;
      rig_frame();
    }
    return 0;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rig_frame();
  }
  // Waits for a queued command; its result, 0 when it never completed.
  int wait_ticket(int slot, int32_t ticket, std::atomic<int32_t> &result, uint32_t limit_ms = 20000) {
    if (ticket < 0) return -1;
    if (!rig_run_until([&] { return cardrw_op_done(slot, ticket) != 0; }, limit_ms)) return 0;
    return result.load();
  }
  int command(int slot, int code, const cardrw_arg *arg = nullptr, uint32_t limit_ms = 20000) {
    std::atomic<int32_t> result{0};
    return wait_ticket(slot, cardrw_enqueue(arg, slot, code, &result), result, limit_ms);
  }
  void insert(int slot, const std::string &fixture) {
    const std::vector<uint8_t> &img = fixtures_.at(fixture);
    ASSERT_TRUE(iobsim_card_insert(rig.sim, slot, img.data(), static_cast<int>(img.size())));
  }
  void insert_image(int slot, const std::vector<uint8_t> &img) {
    ASSERT_TRUE(iobsim_card_insert(rig.sim, slot, img.data(), static_cast<int>(img.size())));
  }
  void sim(const std::string &line) {
    std::string err;
    ASSERT_TRUE(iobsim_command(rig.sim, line, &err)) << err;
  }
  std::vector<uint8_t> card(int slot) {
    std::vector<uint8_t> b(65);
    if (!iobsim_card_image(rig.sim, slot, b.data())) b.clear();
    return b;
  }
  // Recognises the card about to be inserted in slot (inserted after the intake is armed); the
  // final result code.
  int recognize(int slot, const std::string &fixture) {
    cardrw_reset_op(slot);
    bool inserted = false;
    int r = run([&] {
      int v = cardrw_recognize(slot);
      if (!inserted && cardrw_get_op_result(slot) == kCardOpWaiting) {
        insert(slot, fixture);
        inserted = true;
      }
      return v == 1 || v == 2 ? v : 0;
    });
    EXPECT_EQ(r, 1) << fixture;
    return cardrw_get_op_result(slot);
  }
  const std::vector<uint8_t> &fixture(const std::string &name) { return fixtures_.at(name); }

  io_rig rig;
  int errbits = 0;

 private:
  std::map<std::string, std::vector<uint8_t>> fixtures_;
};
