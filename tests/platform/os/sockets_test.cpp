// Datagram sockets and the host's name: a datagram on loopback, refused arguments, bounded copies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/sockets.h"

namespace {

TEST(OsSockets, ADatagramArrivesWholeAndBadArgumentsAreRefused) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len), 0);
  const int port = ntohs(a.sin_port);

  const uint8_t msg[5] = {1, 2, 3, 0, 5};
  EXPECT_EQ(os_udp_send(htonl(INADDR_LOOPBACK), port, msg, 5), 5);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  uint8_t got[16];
  ASSERT_EQ(::recv(fd, got, sizeof got, 0), 5);
  EXPECT_EQ(std::memcmp(got, msg, 5), 0);
  ::close(fd);

  EXPECT_EQ(os_udp_send(htonl(INADDR_LOOPBACK), 0, msg, 5), -1);
  EXPECT_EQ(os_udp_send(htonl(INADDR_LOOPBACK), 70000, msg, 5), -1);
  EXPECT_EQ(os_udp_send(htonl(INADDR_LOOPBACK), port, nullptr, 5), -1);
  EXPECT_EQ(os_udp_send(htonl(INADDR_LOOPBACK), port, msg, -1), -1);
}

TEST(OsSockets, HostNameIsCopiedWithinTheBuffer) {
  char full[256];
  ASSERT_TRUE(os_host_name(full, sizeof full));
  char small[3] = {'x', 'x', 'x'};
  EXPECT_TRUE(os_host_name(small, sizeof small));
  EXPECT_EQ(small[2], '\0');
  EXPECT_EQ(std::strncmp(small, full, std::strlen(small)), 0);
  EXPECT_FALSE(os_host_name(small, 0));
}

TEST(OsSockets, LookUpsAndStartCanBeMadeToFail) {
  uint32_t address = 0;
  ASSERT_TRUE(os_host_ipv4("localhost", &address));
  EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
  EXPECT_FALSE(os_host_ipv4("", &address));
  EXPECT_TRUE(os_net_start());
  os_net_inject_failures(kNetFailStart | kNetFailLookup | kNetFailHostName);
  char name[64];
  EXPECT_FALSE(os_net_start());
  EXPECT_FALSE(os_host_ipv4("localhost", &address));
  EXPECT_FALSE(os_host_name(name, sizeof name));
  EXPECT_EQ(name[0], '\0');
  os_net_inject_failures(0);
  EXPECT_TRUE(os_net_start());
}

}  // namespace
