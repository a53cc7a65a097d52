// The cabinet LAN link: packet bytes and CRC, pings captured on a loopback UDP socket, the member
// table's accessors and lock, member binding, the own entry and the "NETWORK" thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/sema.h"
#include "core/thread_table.h"
#include "net/lan.h"
#include "platform/os/clock.h"
#include "platform/os/sockets.h"
#include "tests/soft/game/net/lan_seam.h"

namespace {

using bytes = std::vector<uint8_t>;

// own id 0, table word 0, a 4-byte ping
const bytes kPing4 = {0x4a, 0x34, 0x32, 0x00, 0x00, 0x14, 0xad, 0x86, 0x08, 0x00,
                      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01};

// A reference for lan_crc16 that works one bit at a time, lowest bit first, with the reversed
// polynomial 0x8408 and a final complement. It shares no code with the function under test, so
// agreement between them means something.
uint16_t bitwise_x25(uint16_t crc, const uint8_t *p, int n) {
  for (int i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1);
  }
  return static_cast<uint16_t>(~crc);
}

uint32_t loopback() { return htonl(INADDR_LOOPBACK); }

// A name's block is alive when a new record attaches to its count of 1; a fresh block starts at 0.
bool sema_alive(const char *name) {
  named_sema *s = sema_create(0, 1, name, nullptr);
  const bool alive = sema_wait(s, 0) == 0;
  // The count taken by the wait is given back, so the lock is free again for its other users and
  // this probe changes nothing.
  if (alive) sema_release(s, 1, nullptr);
  sema_destroy(s);
  return alive;
}

// Each test gets a UDP socket on loopback that plays the other cabinet, with the link pointed at
// its port and the member table, peer sets and injected failures reset before and after. What the
// link sends is read back with receive().
class Lan : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = loopback();
    // The port in the zeroed address is 0, so the system picks a free one; getsockname below reads
    // it back.
    ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
    ::setenv("HB_LAN_PORT", std::to_string(port_).c_str(), 1);
    ipv4_address_init_u32(&member_ip_, loopback());
  }
  void TearDown() override {
    reset();
    ::unsetenv("HB_LAN_PORT");
    if (fd_ >= 0) ::close(fd_);
  }
  static void reset() {
    lan_member_table_destroy();
    lan_server_init();
    lan_client_init();
    // Injected failures are cleared here too, so those set by one test do not reach the next.
    os_net_inject_failures(0);
  }
  // The next datagram, or empty after two seconds.
  bytes receive() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return {};
    // Larger than the longest packet of 480 bytes, so a datagram that is too long shows its real
    // size instead of being cut to fit.
    bytes b(2048);
    ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
    // recv gives -1 on failure, which must become 0 before the cast or it would ask for a huge
    // vector.
    b.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return b;
  }
  // Pings member 3 with a marker size through both peer sets; the first datagram to arrive must be
  // that one, so whatever was asked before it sent nothing.
  void expect_nothing_before_marker() {
    // The member is added without peers when it is missing. The lines below use index 0, so member
    // 3 has to be in the first slot.
    if (lan_find_id_by_ip(&member_ip_) != 3) add_member3(false, false);
    lan_member_lock();
    // These are references to the table's own pointers, so the peers made below are stored there.
    // With both present the marker goes out whichever role the cabinet has.
    lan_peer *&server = lan_get_server()->peers[0][0];
    lan_peer *&client = lan_get_client()->peers[0];
    if (!server) server = new lan_peer;
    if (!client) client = new lan_peer;
    lan_member_unlock();
    lan_ping(3, 7);
    // 16 bytes of header and 7 of payload make 23, a size no other ping in these tests has. An
    // earlier datagram still waiting would be read first and fail here.
    EXPECT_EQ(receive().size(), 23u);
  }
  void add_member3(bool server_peer, bool client_peer) {
    lan_seam_add_member({.node_id = 3, .address = &member_ip_, .server_peer = server_peer,
                         .client_peer = client_peer, .recv_count = 5, .delay = 7});
  }

  int fd_ = -1;
  int port_ = 0;
  // The member slots keep a pointer to this address, so it must outlive the table entries;
  // TearDown destroys the table while the fixture still exists.
  ipv4_address member_ip_;
};

TEST(LanPacket, HeaderAndCrcMatchHandMadeBytes) {
  const char *digits = "123456789";
  // 0x906E is the published check value of the X.25 CRC for these nine digits.
  EXPECT_EQ(lan_crc16(0xFFFF, reinterpret_cast<const uint8_t *>(digits), 9), 0x906E);

  bytes p = kPing4;
  std::memset(p.data(), 0xEE, 8);  // the header call writes bytes 0-7 whatever they held
  lan_packet_header(p.data(), static_cast<int>(p.size()), 0);
  EXPECT_EQ(p, kPing4);

  // The CRC is computed with its own two bytes set to zero. The result 0xad86 is what kPing4 holds
  // in bytes 6 and 7, high byte first.
  p[6] = p[7] = 0;
  EXPECT_EQ(lan_crc16(0xFFFF, p.data(), static_cast<int>(p.size())), 0xad86);

  // Seven bytes cannot hold the fields at bytes 0 to 7, so the call must leave the buffer alone.
  bytes untouched(7, 0xEE);
  lan_packet_header(untouched.data(), 7, 0);
  EXPECT_EQ(untouched, bytes(7, 0xEE));
}

TEST(LanPacket, Crc16FromAnyPresetMatchesTheBitwiseDefinition) {
  const uint8_t data[] = {0x4a, 0x00, 0xff, 0x13, 0x80, 0x01, 0x7f, 0x55, 0xaa};
  // With length 0 the result is the complement of the preset, for example 0x1234 gives 0xEDCB.
  for (uint16_t preset : {0xFFFF, 0x0000, 0x1234, 0xFF00, 0x00FF, 0x8408})
    for (int n : {0, 1, 2, 3, 9}) EXPECT_EQ(lan_crc16(preset, data, n), bitwise_x25(preset, data, n)) << preset << " " << n;
}

TEST_F(Lan, PingOfAFilledSlotDeliversTheHandMadeBytes) {
  add_member3(true, true);
  EXPECT_EQ(lan_ping(3, 4), 1);
  EXPECT_EQ(receive(), kPing4);
}

TEST_F(Lan, PayloadSizesAreCutToTheLongestPacket) {
  add_member3(true, true);
  // Values other than zero make the sender's id and the table word visible in the packet.
  lan_seam_set_own(2, nullptr, 0xBEEF, 0);
  // The payload is held between 0 and 464 and 16 bytes of header are added: 4 gives 20, -5 counts
  // as 0 and gives 16, and 465 is cut to 464 and gives 480.
  const struct {
    int asked;
    size_t sent;
  } cases[] = {{4, 20}, {0, 16}, {-5, 16}, {464, 480}, {465, 480}, {512, 480}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.asked);
    lan_ping(3, c.asked);
    bytes b = receive();
    ASSERT_EQ(b.size(), c.sent);
    // The length is stored high byte first and counts the header as well as the payload.
    EXPECT_EQ((b[4] << 8) | b[5], static_cast<int>(c.sent));
    EXPECT_EQ(b[12], 2);                       // sender's node id
    EXPECT_EQ(b[14] | (b[15] << 8), 0xBEEF);   // table word, sender's order
    EXPECT_EQ(bytes(b.begin() + 16, b.end()), bytes(c.sent - 16, 0x01));
    // The stored CRC is taken out before its bytes are cleared, since the check has to run over
    // zeros in that place.
    const uint16_t stored = static_cast<uint16_t>((b[6] << 8) | b[7]);
    b[6] = b[7] = 0;
    EXPECT_EQ(lan_crc16(0xFFFF, b.data(), static_cast<int>(b.size())), stored);
  }
}

TEST_F(Lan, EmptyTableSendsNothingAndFindsNoMember) {
  // The return value is 1 although nothing is sent, so only the marker at the end can show that
  // the socket stayed quiet.
  EXPECT_EQ(lan_ping(-1, 0), 1);
  EXPECT_EQ(lan_ping(2, 100), 1);
  EXPECT_EQ(lan_ping_all(0), 1);
  EXPECT_EQ(lan_find_id_by_ip(&member_ip_), -1);
  EXPECT_EQ(lan_get_recv_count(&member_ip_), 0);
  EXPECT_EQ(lan_get_delay(&member_ip_), 0);
  EXPECT_EQ(lan_get_recv_count(nullptr), 0);
  expect_nothing_before_marker();
}

TEST_F(Lan, PingGoesThroughThePeerSetOfTheCabinetsRole) {
  // A server sends through the server set's peer and any other cabinet through the client set's. A
  // peer in the wrong set sends nothing, as in the second and fourth cases.
  const struct {
    uint8_t is_server;
    bool server_peer, client_peer, sent;
  } cases[] = {
      {0, false, true, true}, {0, true, false, false}, {1, true, false, true},
      {1, false, true, false}, {0, false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.is_server) << c.server_peer << c.client_peer);
    // Each case needs member 3 in slot 0 with just its own peers, so the table is emptied first.
    reset();
    add_member3(c.server_peer, c.client_peer);
    lan_seam_set_own(0, nullptr, 0, c.is_server);
    lan_ping(3, 4);
    // The expected ping is taken off the socket here; left there, it would be read in place of the
    // marker.
    if (c.sent) {
      EXPECT_EQ(receive(), kPing4);
    }
    expect_nothing_before_marker();
  }
}

TEST_F(Lan, EveryMemberPingsSendTheLongestPacketToEachMember) {
  add_member3(true, true);
  EXPECT_EQ(lan_ping(-1, 4), 1);
  // Id -1 means every member, and the size 4 is ignored: the packet has the full 480 bytes.
  EXPECT_EQ(receive().size(), 480u);
  EXPECT_EQ(lan_ping_all(77), 1);
  EXPECT_EQ(receive().size(), 480u);
  // The argument of lan_ping_all is kept in the table and does not change the packet size.
  EXPECT_EQ(lan_get_member_table()->ping_argument, 77);
  lan_ping(5, 4);  // no such member
  expect_nothing_before_marker();
}

TEST_F(Lan, SlotAccessorsReadTheMemberAndRefuseSlotsOutsideTheTable) {
  add_member3(false, false);
  EXPECT_EQ(lan_find_id_by_ip(&member_ip_), 3);
  EXPECT_EQ(lan_get_recv_count(&member_ip_), 5);
  EXPECT_EQ(lan_get_delay(&member_ip_), 7);
  EXPECT_EQ(lan_get_member_id(0), 3);
  ipv4_address out;
  EXPECT_EQ(lan_get_member_ip(&out, 0), loopback());
  EXPECT_STREQ(ipv4_text(&out), "127.0.0.1");
  EXPECT_EQ(lan_get_member_ip(&out, 1), 0u);  // empty slot
  // Refused slots give -1 as id, because 0 is a valid node id, and 0 as address and connected
  // state.
  for (int slot : {-1, 10, 200}) {
    EXPECT_EQ(lan_get_member_id(slot), -1);
    EXPECT_EQ(lan_get_member_ip(&out, slot), 0u);
    EXPECT_EQ(lan_get_member_connected(slot), 0);
  }
  ipv4_address other;
  ipv4_address_init_u32(&other, htonl(0x0A000001));
  EXPECT_EQ(lan_find_id_by_ip(&other), -1);
  EXPECT_EQ(lan_get_recv_count(&other), 0);
  EXPECT_EQ(lan_is_server(), 0);
  EXPECT_EQ(lan_get_server_connected(), 0);
}

TEST_F(Lan, OwnEntryIsFilledOnlyWithAnAddressAndAnId) {
  // The record starts with values the call would not write, so an untouched record can be told
  // from a filled one. The return value is 1 either way.
  lan_peer_record r{-7, 0xDEADBEEF};
  EXPECT_EQ(lan_get_own_entry(&r), 1);
  EXPECT_EQ(r.node_id, -7);
  EXPECT_EQ(r.address, 0xDEADBEEFu);
  EXPECT_EQ(lan_get_member_table()->mode, 1);
  ipv4_address out;
  EXPECT_EQ(lan_get_own_ip(&out), 0u);
  EXPECT_STREQ(ipv4_text(&out), "0.0.0.0");

  ipv4_address own;
  ipv4_address_init_u32(&own, htonl(0xC0A80005));
  // An address with id -1 is not enough: the record must still hold -7.
  lan_seam_set_own(-1, &own, 0, 0);
  lan_get_own_entry(&r);
  EXPECT_EQ(r.node_id, -7);

  // Mode 4 is set so that the check below shows lan_get_own_entry putting it back to 1.
  lan_set_mode(4);
  lan_seam_set_own(2, &own, 0, 0);
  EXPECT_EQ(lan_get_own_entry(&r), 1);
  EXPECT_EQ(r.node_id, 2);
  EXPECT_EQ(r.address, htonl(0xC0A80005));
  EXPECT_EQ(lan_get_member_table()->mode, 1);
  EXPECT_EQ(lan_get_own_id(), 2);
  EXPECT_EQ(lan_get_own_ip(&out), htonl(0xC0A80005));
  EXPECT_STREQ(ipv4_text(&out), "192.168.0.5");
}

TEST_F(Lan, BindingMembersFillsRecordsAndReplacesTheSendBuffer) {
  lan_peer_record records[2] = {{-1, 1}, {-1, 1}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lan_bind_members(records, 2), 1);
  EXPECT_EQ(records[0].node_id, -1);  // empty table: nothing filled
  lan_send_buffer *b = lan_get_member_table()->send_buffer;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->end_mark, 1416);
  EXPECT_EQ(b->read_pos, 0);

  add_member3(false, false);
  lan_bind_members(records, 2);
  EXPECT_EQ(records[0].node_id, 3);
  EXPECT_EQ(records[0].address, loopback());
  EXPECT_EQ(records[1].node_id, -1);
  // The slot points into the caller's array, so the array must live as long as the binding.
  // Binding again with 0 records clears the pointer.
  EXPECT_EQ(lan_get_member_table()->slots[0].peer_record, &records[0]);
  lan_bind_members(records, 0);  // too few records: the member is left unbound
  EXPECT_EQ(lan_get_member_table()->slots[0].peer_record, nullptr);
  lan_bind_members(nullptr, 5);

  EXPECT_TRUE(sema_alive("HBNET_BUFFER"));
  lan_member_table_destroy();
  EXPECT_FALSE(sema_alive("HBNET_BUFFER"));
  EXPECT_FALSE(sema_alive("HBNET_MEMBER"));
}

TEST_F(Lan, LocalAddressComesFromTheHostNameUnlessALookUpFails) {
  ipv4_address out;
  ASSERT_TRUE(lan_get_local_ip(&out));
  EXPECT_NE(ipv4_get_u32(&out), 0u);
  // Each failure is injected alone. The address is cleared before each call, so 0 afterwards shows
  // that a failed look-up left it unset.
  for (unsigned fail : {kNetFailHostName, kNetFailLookup}) {
    os_net_inject_failures(fail);
    ipv4_address_init(&out);
    EXPECT_FALSE(lan_get_local_ip(&out));
    EXPECT_EQ(ipv4_get_u32(&out), 0u);
  }
}

TEST_F(Lan, HoldingTheMemberLockBlocksTheAccessors) {
  add_member3(false, false);
  lan_member_lock();
  // -2 is neither the member's id nor the -1 of a refused slot, so seeing it means that the reader
  // has not returned yet.
  std::atomic<int> got{-2};
  std::thread reader([&] { got = lan_get_member_id(0); });
  // A reader that starts late also leaves -2 here, so a slow machine cannot fail this check.
  os_sleep_real_ms(50);
  EXPECT_EQ(got.load(), -2);
  // The lock must be released before the join, or both threads would wait for each other.
  lan_member_unlock();
  reader.join();
  EXPECT_EQ(got.load(), 3);
}

TEST_F(Lan, AccessorsFromFourThreadsAtOnce) {
  add_member3(true, true);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      lan_peer_record r[1];
      for (int i = 0; i < 200; ++i) {
        if (lan_find_id_by_ip(&member_ip_) != 3 || lan_get_recv_count(&member_ip_) != 5) bad++;
        lan_set_mode(k);
        lan_get_own_entry(&r[0]);
        // i % 12 runs from 0 to 11, so slots outside the table are asked for under load as well.
        lan_get_member_connected(i % 12);
        if (i % 50 == 0) lan_bind_members(r, 1);
        if (i % 50 == 1) lan_ping(3, 0);
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  // Each thread pings at i = 1, 51, 101 and 151, so four threads send 16 datagrams. Payload 0
  // leaves just the 16-byte header.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(receive().size(), 16u);
}

class NetworkThread : public ::testing::Test {
 protected:
  void SetUp() override { thread_table_reset_for_tests(); }
  void TearDown() override {
    os_net_inject_failures(0);
    thread_table_reset_for_tests();
  }
  // Runs "NETWORK" as the program does and waits for its end.
  static void run() {
    worker_thread *w = thread_create(lan_network_thread, "NETWORK", 5);
    ASSERT_NE(w, nullptr);
    thread_start_all();
    EXPECT_EQ(thread_wait_all(), 0);
    // After the wait the finished thread is reaped, with up to 2000 tries of 1 ms, so a thread
    // that stays fails the count below instead of hanging the test.
    for (int i = 0; i < 2000 && thread_live_count() > 0; ++i) {
      thread_reap();
      os_sleep_real_ms(1);
    }
    EXPECT_EQ(thread_live_count(), 0u);
  }
};

TEST_F(NetworkThread, MarksTheLinkReadyAndLeavesNothingBehind) {
  // A failed start, a good one and another failed one run in turn: the last shows that a status of
  // 1 from an earlier run goes back to 0. The status lock must be gone after a failed run and
  // after a good one.
  os_net_inject_failures(kNetFailStart);
  run();
  EXPECT_EQ(lan_get_status(), 0);
  EXPECT_FALSE(sema_alive("HBNET_STATUS"));
  os_net_inject_failures(0);
  run();
  EXPECT_EQ(lan_get_status(), 1);
  EXPECT_FALSE(sema_alive("HBNET_STATUS"));
  os_net_inject_failures(kNetFailStart);
  run();
  EXPECT_EQ(lan_get_status(), 0);
}

}  // namespace
