// NETWORK OPTIONS on the rig: the switch, a double flip, SAVE writing the switch alone while the
// client posts the rest, FACTORY + SAVE greying NETWORK CHECK, the check page's stored texts, and
// NETWORK CHECK with the real keep-alive monitor pinging 127.0.0.1 in a network namespace of the
// test's own (raw ICMP: run as root): chain, counts, status, a silence held, the finish, a second
// visit.
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "core/main_loop.h"
#include "core/thread_table.h"
#include "net/keepalive.h"
#include "net/netinfo.h"
#include "tests/soft/game/net/net_test_support.h"

#include "testmode/test_checks.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
bool loopback_namespace() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  const bool up = ioctl(fd, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &r) == 0);
  close(fd);
  return up;
}
void echo_replies(bool on) { std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << (on ? "0" : "1"); }

class NetworkOptions : public TestModeRig {
 protected:
  void SetUp() override {
    TestModeRig::SetUp();
    setup('J', "good", true);
    test_set_online_booted();
  }
  void tap(const char *name) {
    rig.press(name);
    rig.step();
    rig.step();
  }
  std::string cell(int column, int row) {
    const tm_drawn *d = rig.find_cell(column, row);
    return d ? d->text : "(none)";
  }
  // Frames, each after some real time for the monitor, until pred holds.
  bool frames_until(const std::function<bool()> &pred) {
    return wait_until([&] {
      rig.step();
      return pred();
    });
  }
  void enter() {
    to_menu();
    open(kTeNetworkOptions);
    rig.step();
    ASSERT_TRUE(rig.shows("  NETWORK OPTIONS  ")) << rig.all_text();
  }
};

TEST_F(NetworkOptions, ADoubleFlipClosesWithoutAsking) {
  enter();
  ASSERT_TRUE(cursor_to("LUDNET"));
  EXPECT_EQ(rig.find_cell(37, rig.find("LUDNET")->y)->text, "ON");
  tap("P1S");
  EXPECT_EQ(rig.find_cell(37, rig.find("LUDNET")->y)->text, "OFF");
  tap("P1S");
  ASSERT_TRUE(cursor_to("EXIT"));
  tap("P1S");
  until_menu(5);
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_EQ(saves_written(), 0);
}

TEST_F(NetworkOptions, SaveWritesTheSwitchAloneAndKeepsWhatTheClientStored) {
  ASSERT_EQ(cfg_save(), 1);
  enter();
  ASSERT_TRUE(cursor_to("LUDNET"));
  tap("P1S");  // off
  // The client stores its information meanwhile.
  std::memcpy(cfg_get_block()->bytes + kCfgNetworkOptions + 4, "10.1.2.3", 9);
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  tap("P1S");
  EXPECT_TRUE(rig.shows("NOW SAVING"));
  until_menu();
  EXPECT_EQ(live(kCfgNetworkOptions), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(cfg_get_block()->bytes + kCfgNetworkOptions + 4)), "10.1.2.3");
  for (int n = 0; n < 2; ++n) {
    const std::vector<uint8_t> f = file(n);
    ASSERT_GE(f.size(), static_cast<size_t>(kCfgSize));
    EXPECT_EQ(f[kCfgNetworkOptions], 0) << n;
    EXPECT_EQ(std::memcmp(f.data() + kCfgNetworkOptions + 4, "10.1.2.3", 9), 0) << n;
  }
}

TEST_F(NetworkOptions, FactoryAndSaveGreyNetworkCheckUntilTheNextBoot) {
  enter();
  const tm_drawn *check = rig.find("NETWORK CHECK");
  ASSERT_NE(check, nullptr);
  EXPECT_NE(check->color, kTmGrey);
  ASSERT_TRUE(cursor_to("FACTORY SETTINGS"));
  tap("P1S");
  EXPECT_EQ(rig.find("NETWORK CHECK")->color, kTmGrey);  // the factory switch is off
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  tap("P1S");
  until_menu();
  EXPECT_EQ(test_get_online_booted(), 0);
  cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
  open(kTeNetworkOptions);
  rig.step();
  ASSERT_NE(rig.find("NETWORK CHECK"), nullptr) << rig.all_text();
  EXPECT_EQ(rig.find("NETWORK CHECK")->color, kTmGrey);
  // The cursor passes over it.
  ASSERT_TRUE(cursor_to("LUDNET"));
  tap("P1T");
  EXPECT_EQ(rig.find("FACTORY SETTINGS")->color, kTmRed);
}

TEST_F(NetworkOptions, NetworkCheckShowsTheStoredTextsBounded) {
  uint8_t *n = cfg_get_block()->bytes + kCfgNetworkOptions;
  std::memset(n + 4, '7', 16);  // no terminator within the field
  std::memset(n + 52, 'd', 64);
  const uint8_t mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0xff};
  std::memcpy(n + 180, mac, 6);
  enter();
  ASSERT_TRUE(cursor_to("NETWORK CHECK"));
  tap("P1S");
  EXPECT_TRUE(rig.shows(" NETWORK CHECK"));
  EXPECT_EQ(rig.find_cell(42, 15)->text, std::string(15, '7'));
  EXPECT_EQ(rig.find_cell(42, 18)->text, std::string(63, 'd'));
  EXPECT_EQ(rig.find_cell(42, 23)->text, "00:1b:2c:3d:4e:ff");
  EXPECT_EQ(rig.find_cell(42, 11)->text, "0/0 (  -%)");
  tap("P1S");
  EXPECT_TRUE(rig.shows("  NETWORK OPTIONS  "));
}

TEST_F(NetworkOptions, NetworkCheckLoopbackTargetsAnswerThenTheirSilenceIsHeldNinetyFrames) {
  if (geteuid() != 0) GTEST_SKIP() << "raw ICMP and a network namespace need root";
  isolated(
      [this] {
        ASSERT_TRUE(loopback_namespace());
        echo_replies(true);
        network_info n = netinfo_get();
        for (netinfo_field f : {kNetKaPa, kNetKaGa, kNetKaHost}) ipv4_set_u32(&n.addr[f], htonl(INADDR_LOOPBACK));
        netinfo_put(n);
        keepalive_set_cycle_ms(20);
        keepalive_init(nullptr);
        ASSERT_EQ(keepalive_create_thread(), 0);
        ASSERT_TRUE(wait_until(keepalive_is_idle));

        enter();
        ASSERT_TRUE(cursor_to("NETWORK CHECK"));
        tap("P1S");
        ASSERT_TRUE(rig.shows(" NETWORK CHECK"));
        EXPECT_EQ(keepalive_node_count(), 3);
        ASSERT_TRUE(frames_until([&] { return keepalive_get_sent(2) >= 3 && cell(42, 10) == "CONNECTED"; }));
        EXPECT_EQ(rig.find_cell(42, 10)->color, kTmGreen);
        // Every answered echo counted: "n/n (100%)".
        for (int t = 0; t < 3; ++t) {
          const std::string c = cell(42, 11 + t);
          const std::string sent = c.substr(c.find('/') + 1, c.find(' ') - c.find('/') - 1);
          EXPECT_EQ(c, sent + "/" + sent + " (100%)") << t;
        }
        // The marquee runs along the chain: each gap shows arrows in some frame.
        std::string seen[3];
        for (int i = 0; i < 40; ++i) {
          rig.step();
          for (int t = 0; t < 3; ++t) seen[t] += cell(28 + 9 * t, 6);
        }
        for (int t = 0; t < 3; ++t) EXPECT_NE(seen[t].find('>'), std::string::npos) << t;

        // Silence: the monitor's mask drops, the page keeps showing the last full answer for 90
        // frames, then the live mask.
        echo_replies(false);
        ASSERT_TRUE(wait_until([] { return keepalive_get_reply_mask() == 0; }));
        for (int i = 0; i < 90; ++i) {
          rig.step();
          ASSERT_EQ(cell(42, 10), "CONNECTED") << "frame " << i;
        }
        rig.step();
        EXPECT_EQ(cell(42, 10), "NOT CONNECTED");
        EXPECT_EQ(rig.find_cell(42, 10)->color, kTmRed);
        EXPECT_EQ(cell(28, 6), "---");

        // The finish: the press's frame returns, the page closes once the monitor is idle and its
        // targets are gone.
        rig.press("P1S");
        rig.step();
        ASSERT_TRUE(frames_until([&] { return rig.shows("  NETWORK OPTIONS  "); }));
        EXPECT_EQ(keepalive_node_count(), 0);

        // A second visit holds three targets again, not six.
        tap("P1S");
        ASSERT_TRUE(rig.shows(" NETWORK CHECK"));
        EXPECT_EQ(keepalive_node_count(), 3);
        rig.press("P1S");
        rig.step();
        ASSERT_TRUE(frames_until([&] { return rig.shows("  NETWORK OPTIONS  "); }));
        EXPECT_EQ(keepalive_node_count(), 0);
      },
      [] {
        sys_request_exit();
        for (int i = 0; i < 400 && thread_live_count() > 0; ++i) {
          thread_reap();
          usleep(5000);
        }
        thread_join_all_done();
      });
}

}  // namespace
