// NETWORK CHECK with the real keep-alive monitor pinging 127.0.0.1 in a network namespace of the
// test's own (raw ICMP: run as root): the chain, counts and status, a target that goes silent,
// a finish that holds no frame, and a second visit.
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "core/main_loop.h"
#include "core/thread_table.h"
#include "net/keepalive.h"
#include "net/netinfo.h"
#include "tests/soft/game/net/net_test_support.h"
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

class NetworkCheck : public TestModeRig {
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
  void open_check() {
    to_menu();
    open(kTeNetworkOptions);
    rig.step();
    ASSERT_TRUE(cursor_to("NETWORK CHECK"));
    tap("P1S");
    ASSERT_TRUE(rig.shows(" NETWORK CHECK"));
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
};

TEST_F(NetworkCheck, LoopbackTargetsAnswerThenTheirSilenceIsHeldNinetyFrames) {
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

        open_check();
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
