// SERIAL CHECK over pseudo-terminals (the test echoes, stays silent or sends a stray byte) and
// SYSTEM INFORMATION's texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/machine.h"
#include "core/region.h"
#include "platform/serial/serial.h"
#include "testmode/test_checks.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
struct pty_pair {
  int master = -1;
  std::string slave;
  pty_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
  }
  ~pty_pair() {
    if (master >= 0) close(master);
  }
  void echo() {
    char b[512];
    ssize_t n = read(master, b, sizeof b);
    if (n > 0) (void)!write(master, b, static_cast<size_t>(n));
  }
  void drop() {
    char b[512];
    while (read(master, b, sizeof b) > 0) {
    }
  }
};

enum class peer { echo, silent, stray };

class SerialCheck : public TestModeRig {
 protected:
  pty_pair com1, com2;
  void TearDown() override {
    serial_check_exit();
    unsetenv("HB_COM1");
    unsetenv("HB_COM2");
    TestModeRig::TearDown();
  }
  // Runs the screen for n frames with each port's peer; the two status texts.
  std::pair<std::string, std::string> run(peer p1, peer p2, int n = 400) {
    serial_check_init();
    for (int f = 0; f < n; ++f) {
      rig.step_with(serial_check_run);
      int i = 0;
      for (auto [pty, p] : {std::pair{&com1, p1}, std::pair{&com2, p2}}) {
        if (p == peer::echo) pty->echo();
        else pty->drop();
        if (p == peer::stray && f < 5) (void)!write(pty->master, "x", 1);
        ++i;
      }
    }
    std::string s[2];
    for (const tm_drawn &d : rig.drawn())
      if (d.text.rfind("         ", 0) == 0 && d.text.size() > 9) s[d.y == 212] = d.text.substr(9);
    return {s[0], s[1]};
  }
};

TEST_F(SerialCheck, LoopbackPortsPassAndFaultsEndBad) {
  ASSERT_FALSE(com1.slave.empty());
  setenv("HB_COM1", com1.slave.c_str(), 1);
  setenv("HB_COM2", com2.slave.c_str(), 1);
  EXPECT_EQ(run(peer::echo, peer::echo), std::make_pair(std::string("OK      "), std::string("OK      ")));
  EXPECT_EQ(run(peer::stray, peer::echo), std::make_pair(std::string("BAD     "), std::string("OK      ")));
  EXPECT_EQ(run(peer::echo, peer::silent), std::make_pair(std::string("OK      "), std::string("BAD     ")));
  // A port this process holds (the bus thread on COM2) and a missing device.
  os_serial *held = os_serial_open("COM2");
  ASSERT_NE(held, nullptr);
  setenv("HB_COM1", "/nonexistent/tty", 1);
  EXPECT_EQ(run(peer::echo, peer::echo, 3), std::make_pair(std::string("BAD     "), std::string("BAD     ")));
  os_serial_close(held);
}

TEST_F(SerialCheck, ThePatternAndTheStatusWhileChecking) {
  EXPECT_EQ(serial_check_pattern(255), 0xFF);
  EXPECT_EQ(serial_check_pattern(256), 0x03);
  EXPECT_EQ(serial_check_pattern(257), 0x0F);
  EXPECT_EQ(serial_check_pattern(511), 0xF9);
  setenv("HB_COM1", com1.slave.c_str(), 1);
  setenv("HB_COM2", com2.slave.c_str(), 1);
  const auto s = run(peer::silent, peer::silent, 10);
  EXPECT_EQ(s.first, "CHECKING");
  EXPECT_EQ(s.second, "-");
  rig.press("K162");
  EXPECT_EQ(rig.step_with(serial_check_run), 1);
}

TEST_F(SerialCheck, SystemInformationShowsTheModelAndTheId) {
  machine_reset_for_tests();
  machine_set_spec(0);
  char model[40], id[40];
  system_info_text(model, sizeof model, id, sizeof id);
  EXPECT_EQ(std::string(model), "J42-JA-B:20040113");
  EXPECT_EQ(std::string(id), "0000-0000-0000-0000-0000");
  system_info_init();
  rig.step_with(system_info_run);
  EXPECT_TRUE(rig.shows("SOFT MODEL"));
  EXPECT_TRUE(rig.shows(model));
  rig.press("P1S");
  EXPECT_EQ(rig.step_with(system_info_run), 1);
}
}  // namespace
