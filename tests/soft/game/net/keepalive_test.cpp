// The keep-alive monitor with real ICMP echoes (raw sockets: run as root), on loopback, and in
// network namespaces made by the test where the kernel's echo replies are off.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "core/sema.h"
#include "core/main_loop.h"
#include "core/region.h"
#include "core/settings.h"
#include "net/banner.h"
#include "net/client.h"
#include "core/thread_table.h"
#include "net/client_local.h"
#include "net/keepalive.h"
#include "net/netinfo.h"
#include "tests/soft/game/net/net_test_support.h"

namespace {
// End the network threads and join them, so no finished thread is left unjoined.
void join_threads() {
  sys_request_exit();
  // The wait is bounded at 400 rounds of 5 ms, about two seconds, so a thread that ignores the
  // exit request cannot hold this loop for ever.
  for (int i = 0; i < 400 && thread_live_count() > 0; ++i) {
    thread_reap();
    usleep(5000);
  }
  thread_join_all_done();
}
void isolated_ka(const std::function<void()> &body) { isolated(body, join_threads); }
const net_banner_links kNoDrawing{};  // the banner's index only

bool can_use_raw_icmp() {
  int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A network namespace of this process with loopback up and the kernel's echo replies off.
bool silent_namespace() {
  // Only sockets and threads made after this call belong to the new namespace, so it has to come
  // before the monitor or a responder is started.
  if (unshare(CLONE_NEWNET) != 0) return false;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  // The flags are read first and written back with IFF_UP added, which keeps the others. If the
  // read fails, && skips the write and the result is false.
  bool up = ioctl(fd, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &r) == 0);
  close(fd);
  // This setting belongs to the namespace, so the host goes on answering echoes. Raw sockets in
  // here still receive the requests.
  std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1";
  return up;
}

void all_targets_loopback() {
  network_info n = netinfo_get();
  for (netinfo_field f : {kNetKaPa, kNetKaGa, kNetKaHost}) ipv4_set_u32(&n.addr[f], htonl(INADDR_LOOPBACK));
  netinfo_put(n);
}

// The client as the check needs it: ready.
void client_ready() {
  net_client &c = net_client_get();
  c.started = 1, c.init_state = 1, c.connected = 1;
  std::strcpy(c.software_id, "J42:J:A:B:20040113");
  // The client's own address just makes the pointer non-null. No ludnet3_instance lies there, so
  // nothing may read through it.
  c.instance = reinterpret_cast<ludnet3_instance *>(&c);
}

int slots_in_use() {
  int n = 0;
  for (int i = 0; i < kThreadSlots; ++i) n += thread_slot(i) != nullptr;
  return n;
}

void start_monitor(int cycle_ms) {
  // Addresses and cycle are set before the thread exists, so its first cycle already runs with
  // them.
  all_targets_loopback();
  keepalive_set_cycle_ms(cycle_ms);
  keepalive_init(nullptr);
  ASSERT_EQ(keepalive_create_thread(), 0);
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  ASSERT_TRUE(wait_until(keepalive_is_idle)) << "the monitor suspends after its first cycle";
}

void stop_monitor() {
  // Tests compare sent and reply counts after this. Waiting for idle keeps an echo still in flight
  // from making them differ.
  keepalive_request_suspend();
  ASSERT_TRUE(wait_until([] { return keepalive_is_idle(); }));
}

TEST(Keepalive, ThreeLoopbackTargetsAnswerEveryEchoAndLeaveNoThreadBehind) {
  if (!can_use_raw_icmp()) GTEST_SKIP() << "raw ICMP sockets need root";
  isolated_ka([] {
    start_monitor(20);
    // Counted while the monitor is idle and has no targets from this test, so receivers left over
    // from later cycles would show as extra slots.
    const int slots_before = slots_in_use();
    for (int t = 0; t < kKeepaliveTargets; ++t) ASSERT_NE(keepalive_add_target(t, 1, 1, 0), nullptr);
    EXPECT_EQ(keepalive_add_target(1, 1, 1, 0), &*keepalive_add_target(1, 1, 1, 0)) << "not appended twice";
    EXPECT_EQ(keepalive_node_count(), 3);
    keepalive_resume();
    ASSERT_TRUE(wait_until([] { return keepalive_get_sent(0) >= 100; }, 60000));
    stop_monitor();
    for (int t = 0; t < kKeepaliveTargets; ++t) {
      EXPECT_GE(keepalive_get_sent(t), 100) << t;
      EXPECT_EQ(keepalive_get_replies(t), keepalive_get_sent(t)) << t;
      EXPECT_EQ(keepalive_target_replied(t), 1) << t;
    }
    // One bit for each target that replied: 1 + 2 + 4 = 7.
    EXPECT_EQ(keepalive_get_reply_mask(), 7);
    thread_reap();
    EXPECT_EQ(slots_in_use(), slots_before) << "every cycle's receivers were reaped";
    // The middle target goes first, then the other two, so removal is tried at different places in
    // the list.
    EXPECT_EQ(keepalive_remove_target(1), 0);
    EXPECT_EQ(keepalive_remove_target(0), 0);
    EXPECT_EQ(keepalive_remove_target(2), 0);
    EXPECT_EQ(keepalive_remove_target(2), 1) << "empty list";
  });
}

TEST(Keepalive, WithoutRawSocketsAPingSocketServes) {
  if (!can_use_raw_icmp()) GTEST_SKIP() << "the namespace needs root";
  isolated_ka([] {
    // A namespace of our own whose ping sockets are open to everyone, then no more root.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq r{};
    std::strcpy(r.ifr_name, "lo");
    ASSERT_EQ(ioctl(fd, SIOCGIFFLAGS, &r), 0);
    r.ifr_flags |= IFF_UP;
    ASSERT_EQ(ioctl(fd, SIOCSIFFLAGS, &r), 0);
    close(fd);
    // Ping sockets are open to group ids within this range. It must be written while the process
    // is still root.
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647";
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
    // Without this check the test could pass through a raw socket and prove nothing about the ping
    // socket.
    ASSERT_FALSE(can_use_raw_icmp());
    start_monitor(20);
    ASSERT_NE(keepalive_add_target(0, 1, 1, 0), nullptr);
    keepalive_resume();
    ASSERT_TRUE(wait_until([] { return keepalive_get_sent(0) >= 5; }));
    stop_monitor();
    EXPECT_EQ(keepalive_get_replies(0), keepalive_get_sent(0));
  });
}

TEST(GameServerCheck, ASilentServerIsUnreachableAfterFourEchoes) {
  if (!can_use_raw_icmp()) GTEST_SKIP() << "raw ICMP sockets need root";
  isolated_ka([] {
    ASSERT_TRUE(silent_namespace());
    EXPECT_EQ(gsrv_check_start(), -501) << "the service is not ready";
    client_ready();
    start_monitor(1000);
    const int named_locks = sema_named_count();
    ASSERT_EQ(gsrv_check_start(), 0);
    EXPECT_EQ(sema_named_count(), named_locks) << "the check's lock is made with the monitor's";
    // The same -501 is returned for a client that is not ready and for a check already running.
    EXPECT_EQ(gsrv_check_start(), -501) << "one check at a time";
    int result = 0, sent_at_end = 0;
    ASSERT_TRUE(wait_until(
        [&] {
          // The count is read before the poll, so it cannot include an echo sent after the poll
          // that gave the result. While the poll returns 0 the check is still running and at most
          // four echoes may have gone out.
          sent_at_end = keepalive_get_sent(2);
          result = gsrv_check_poll();
          if (result == 0) {
            EXPECT_LE(sent_at_end, 4);
          }
          return result != 0;
        },
        30000));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(sent_at_end, 4);
    EXPECT_EQ(keepalive_get_replies(2), 0);
    EXPECT_TRUE(gsrv_server_unreachable());
    // The banner of a connected client in region J: "checking" while the server is unreachable.
    machine_set_region(0);
    cfg_fill_defaults(cfg_get_block());
    cfg_get_network_options()[0] = 1;
    net_banner_set_links(&kNoDrawing);
    net_banner_update();
    EXPECT_EQ(net_banner_get_index(), 2);
    ASSERT_TRUE(wait_until([] { return keepalive_is_idle() && keepalive_node_count() == 0; }, 15000))
        << "target 2 is removed once the monitor has suspended";
    ASSERT_TRUE(wait_until([] { return gsrv_check_start() == 0; })) << "the check can run again";
  });
}

// Answers the echo of sequence 4 only (the kernel answers none in this namespace).
void answer_fourth(std::atomic<bool> *stop) {
  int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  // The 100 ms timeout lets the loop look at stop again when no packet comes; otherwise joining
  // this thread could block for ever.
  timeval tv{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (!*stop) {
    uint8_t b[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr *>(&from), &len);
    // A raw socket delivers the IP header too: 20 bytes, then 12 of ICMP, makes 32. Byte 20 is the
    // ICMP type and 8 is an echo request, so this also drops timeouts, where n is -1, and our own
    // replies coming back over loopback.
    if (n < 32 || b[20] != 8) continue;
    uint16_t seq;
    // The sequence is at byte 6 of the ICMP header, 20 + 6 = 26. It is compared without a byte
    // swap, so the sender must store it in host order.
    std::memcpy(&seq, b + 26, 2);
    if (seq != 4) continue;
    uint8_t reply[12];
    std::memcpy(reply, b + 20, 12);
    reply[0] = 0;
    // The checksum covers its own field, which must be zero while it is computed. Type 0 above
    // makes this an echo reply; identifier, sequence and data go back unchanged.
    reply[2] = reply[3] = 0;
    const uint16_t sum = keepalive_checksum(reply, 12);
    std::memcpy(reply + 2, &sum, 2);
    sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), len);
  }
  close(fd);
}

TEST(Banner, AConnectedClientShowsNothingOrMaintenance) {
  isolated([] {
    client_ready();
    machine_set_region(1);  // A
    cfg_fill_defaults(cfg_get_block());
    cfg_get_network_options()[0] = 1;
    net_banner_set_links(&kNoDrawing);
    net_banner_update();
    EXPECT_EQ(net_banner_get_index(), -1);
    net_set_maintenance(1);
    // Setting maintenance changes the index to 3 at once; the next update turns it into 1.
    EXPECT_EQ(net_banner_get_index(), 3) << "until the next update";
    net_banner_update();
    EXPECT_EQ(net_banner_get_index(), 1);
    EXPECT_EQ(net_get_status(0), 11);
  });
}

TEST(GameServerCheck, AServerAnsweringTheFourthEchoIsReachable) {
  if (!can_use_raw_icmp()) GTEST_SKIP() << "raw ICMP sockets need root";
  isolated_ka([] {
    ASSERT_TRUE(silent_namespace());
    client_ready();
    std::atomic<bool> stop{false};
    // Started after the namespace is entered, so the thread inherits it, and before the monitor,
    // so the fourth echo is not missed.
    std::thread responder(answer_fourth, &stop);
    start_monitor(1000);
    ASSERT_EQ(gsrv_check_start(), 0);
    int result = 0;
    ASSERT_TRUE(wait_until([&] { return (result = gsrv_check_poll()) != 0; }, 30000));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(keepalive_get_sent(2), 4);
    // Three echoes go unanswered and the fourth, the last one the check allows, is enough for
    // result 1.
    EXPECT_EQ(keepalive_get_replies(2), 1);
    EXPECT_FALSE(gsrv_server_unreachable());
    stop = true;
    responder.join();
  });
}
}  // namespace
