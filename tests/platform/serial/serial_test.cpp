// Serial ports against a pseudo-terminal: the port map, line settings, reads and writes.
#include "platform/serial/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

struct pty_pair {
  int master = -1;
  std::string slave;
  pty_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
  }
  ~pty_pair() {
    if (master >= 0) close(master);
  }
  std::string read_master(size_t want) {
    std::string out;
    for (int i = 0; i < 100 && out.size() < want; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char b[256];
      ssize_t n = read(master, b, sizeof b);
      if (n > 0) out.append(b, static_cast<size_t>(n));
    }
    return out;
  }
};

TEST(SerialPortMap, ComNamesFollowTheirSettingsAndDefaultToTtyS) {
  unsetenv("HB_COM3");
  EXPECT_EQ(os_serial_device_path("COM3"), "/dev/ttyS2");
  EXPECT_EQ(os_serial_device_path("com1"), "/dev/ttyS0");
  setenv("HB_COM3", "/tmp/bus-link", 1);
  EXPECT_EQ(os_serial_device_path("COM3"), "/tmp/bus-link");
  unsetenv("HB_COM3");
  EXPECT_EQ(os_serial_device_path("COM5"), "COM5");  // not a mapped name: a path as it stands
  EXPECT_EQ(os_serial_device_path(""), "");
  EXPECT_EQ(os_serial_device_path(nullptr), "");
}

TEST(SerialPort, OpensAPseudoTerminalByComNameAndMovesBytesBothWays) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  setenv("HB_COM2", pty.slave.c_str(), 1);
  os_serial *s = os_serial_open("COM2");
  unsetenv("HB_COM2");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pty.slave, os_serial_path(s));
  EXPECT_TRUE(os_serial_set_line(s, 115200, 8, kParityNone, 1));
  EXPECT_TRUE(os_serial_set_dtr(s, true));     // no modem lines on a pty: accepted
  EXPECT_TRUE(os_serial_set_break(s, true));
  EXPECT_TRUE(os_serial_set_break(s, false));

  uint8_t buf[64];
  EXPECT_EQ(os_serial_read(s, buf, sizeof buf), 0);  // nothing waiting: returns at once

  const uint8_t out[] = {0xAA, 0x00, 0x0A, 0x0D, 0xFF, 0x11, 0x13};  // raw: no translation
  EXPECT_EQ(os_serial_write(s, out, sizeof out), 7);
  EXPECT_EQ(pty.read_master(7), std::string(reinterpret_cast<const char *>(out), 7));

  const char in[] = "\xAA\x01\x0D\x0A\x03";
  ASSERT_EQ(write(pty.master, in, 5), 5);
  ASSERT_TRUE(os_serial_wait_readable(s, 1000));
  int got = 0;
  for (int i = 0; i < 50 && got < 5; ++i) {
    got += os_serial_read(s, buf + got, 64 - got);
    if (got < 5) os_serial_wait_readable(s, 20);
  }
  ASSERT_EQ(got, 5);
  EXPECT_EQ(std::memcmp(buf, in, 5), 0);
  // A flush keeps what was written (the peer reads it after) and drops what waits to be read.
  const uint8_t zeros[64] = {};
  ASSERT_EQ(os_serial_write(s, zeros, 64), 64);
  ASSERT_EQ(write(pty.master, "late", 4), 4);
  ASSERT_TRUE(os_serial_wait_readable(s, 1000));
  EXPECT_TRUE(os_serial_flush(s));
  EXPECT_EQ(pty.read_master(64), std::string(64, '\0'));
  EXPECT_EQ(os_serial_read(s, buf, sizeof buf), 0);
  os_serial_close(s);
}

TEST(SerialPort, LineSettingsTakeOddParityAndRefuseWhatTheDeviceCannotDo) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  os_serial *s = os_serial_open(pty.slave.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(os_serial_set_line(s, 19200, 8, kParityOdd, 1));
  termios t{};
  int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // a second handle reads the settings
  if (fd >= 0) {  // exclusive mode may refuse it
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));  // a pty keeps no parity bits
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    close(fd);
  }
  struct { int baud, bits, parity, stop; } bad[] = {
      {12345, 8, 0, 1}, {9600, 4, 0, 1}, {9600, 9, 0, 1}, {9600, 8, 3, 1}, {9600, 8, 0, 3}};
  for (auto &b : bad) EXPECT_FALSE(os_serial_set_line(s, b.baud, b.bits, b.parity, b.stop));
  os_serial_close(s);
}

TEST(SerialPort, RefusesMissingDevicesPlainFilesAndNullHandles) {
  EXPECT_EQ(os_serial_open("/nonexistent/tty"), nullptr);
  EXPECT_EQ(os_serial_open(""), nullptr);
  { std::ofstream("plain.txt") << "x"; }
  EXPECT_EQ(os_serial_open("plain.txt"), nullptr);
  uint8_t b = 0;
  EXPECT_EQ(os_serial_read(nullptr, &b, 1), -1);
  EXPECT_EQ(os_serial_write(nullptr, &b, 1), -1);
  EXPECT_FALSE(os_serial_set_line(nullptr, 9600, 8, 0, 1));
  os_serial_close(nullptr);
}

}  // namespace

TEST(SerialPort, ASecondOpenOfAHeldDeviceIsRefusedUntilItCloses) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  os_serial *a = os_serial_open(pty.slave.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(os_serial_open(pty.slave.c_str()), nullptr);  // also for a process that may override TIOCEXCL
  os_serial_close(a);
  os_serial *b = os_serial_open(pty.slave.c_str());
  EXPECT_NE(b, nullptr);
  os_serial_close(b);
}
