// The HTTP/1.0 client against a scripted server on loopback.
#include "lud3lib/httpac/httpac.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http_test_server.h"
#include "platform/zvk/zvk.h"

namespace {

using srv = http_test_server;

std::string url_of(uint16_t port, const char *host = "127.0.0.1") {
  return std::string("http://") + host + ":" + std::to_string(port) + "/";
}

std::string get_str(httpac *h, int type, int index_or_zero = 0) {
  char buf[1200];
  const int n = httpac_get(h, type, buf, int(sizeof buf), index_or_zero);
  return n < 0 ? "ERR" + std::to_string(n) : std::string(buf);
}

std::string header(httpac *h, const char *name) {
  char buf[256];
  const int n = httpac_get(h, HTTPAC_HEADER_VALUE, buf, int(sizeof buf), name);
  return n < 0 ? "ERR" + std::to_string(n) : std::string(buf);
}

std::string body(httpac *h) {
  std::string out;
  char buf[333];
  int n;
  while ((n = httpac_get(h, HTTPAC_BODY, buf, int(sizeof buf))) > 0) out.append(buf, size_t(n));
  return n < 0 ? "ERR" + std::to_string(n) : out;
}

TEST(Httpac, NormalAnswerAndTheRequestBytes) {
  srv server([](int fd, const std::string &) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nX-Empty: \r\n\r\nhello body");
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/svc/a.xml", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "200");
  EXPECT_EQ(get_str(h, HTTPAC_REASON_PHRASE), "OK");
  EXPECT_EQ(get_str(h, HTTPAC_HTTP_VERSION), "HTTP/1.0");
  EXPECT_EQ(get_str(h, HTTPAC_HEADER_LINE, 0), "HTTP/1.0 200 OK");
  EXPECT_EQ(get_str(h, HTTPAC_HEADER_LINE, 1), "Content-Type: text/xml");
  EXPECT_EQ(get_str(h, HTTPAC_HEADER_LINE, 3), "ERR-21");
  EXPECT_EQ(header(h, "Content-Type"), "text/xml");
  EXPECT_EQ(header(h, "X-Empty"), "");
  EXPECT_EQ(header(h, "content-type"), "ERR-21");  // names are case-sensitive
  EXPECT_EQ(body(h), "hello body");
  char b[4];
  EXPECT_EQ(httpac_get(h, HTTPAC_BODY, b, 4), 0);  // closed: nothing more
  EXPECT_EQ(header(h, "Content-Type"), "ERR-21");
  httpac_dispose(h);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /svc/a.xml HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent:LUDNET.Httpac/1.0\r\n\r\n");
}

TEST(Httpac, PostCarriesHeadersAndBody) {
  srv server([](int fd, const std::string &) { srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n"); });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  const char *const headers[] = {"Content-Type: text/xml", "X-Key: 7", nullptr};
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_POST, "/rpc", headers, "<a/>\n", 5), 0);
  EXPECT_EQ(body(h), "");
  httpac_dispose(h);
  EXPECT_EQ(server.requests().at(0),
            "POST /rpc HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent:LUDNET.Httpac/1.0\r\n"
            "Content-length: 5\r\nContent-Type: text/xml\r\nX-Key: 7\r\n\r\n<a/>\n");
}

TEST(Httpac, NotFoundIsAnAnswerLikeAnyOther) {
  srv server([](int fd, const std::string &) {
    srv::send_all(fd, "HTTP/1.0 404 Not Found\r\nServer: t\r\n\r\nno such page");
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/x", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "404");
  EXPECT_EQ(get_str(h, HTTPAC_REASON_PHRASE), "Not Found");
  EXPECT_EQ(body(h), "no such page");
  httpac_dispose(h);
}

TEST(Httpac, HeadCutByTheEndOfTheConnection) {
  srv server([](int fd, const std::string &) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nX-Partial");
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "ERR-22");
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "ERR-21");  // closed, store empty
  char b[8];
  EXPECT_EQ(httpac_get(h, HTTPAC_BODY, b, 8), 0);
  httpac_dispose(h);
}

TEST(Httpac, OversizedHeadKeepsTheLinesThatFit) {
  srv server([](int fd, const std::string &) {
    std::string head = "HTTP/1.0 200 OK\r\n";
    head += "X-Huge: " + std::string(1500, 'h') + "\r\n";  // longer than the stream: dropped whole
    for (int i = 0; i < 30; i++) head += "X-Line-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
    srv::send_all(fd, head + "\r\nbody after a big head");
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "200");
  EXPECT_EQ(header(h, "X-Huge"), "ERR-21");
  EXPECT_EQ(header(h, "X-Line-0"), std::string(40, 'v'));
  // Lines of 50 and 51 characters, each with its NUL and a 4-byte entry: the 1024-byte store
  // holds 18 of them after the status line.
  int kept = 0;
  while (header(h, ("X-Line-" + std::to_string(kept)).c_str()) != "ERR-21") kept++;
  EXPECT_EQ(kept, 18);
  EXPECT_EQ(header(h, "X-Line-29"), "ERR-21");
  EXPECT_EQ(body(h), "body after a big head");
  httpac_dispose(h);
}

TEST(Httpac, RefusedConnectionIsAConnectFailure) {
  httpac *h = httpac_new(url_of(unused_port()).c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(httpac_request(h, HTTPAC_METHOD_POST, "/", nullptr, "abc", 3), HTTPAC_ERR_CONNECT);
  char b[8];
  EXPECT_EQ(httpac_get(h, HTTPAC_BODY, b, 8), 0);
  httpac_dispose(h);
}

// A peer that accepts and closes at once makes the body's send fail; the process gets no SIGPIPE.
TEST(Httpac, SendToAClosedPeerFailsWithoutSigpipe) {
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(lfd, 4), 0);
  socklen_t len = sizeof sa;
  ::getsockname(lfd, reinterpret_cast<sockaddr *>(&sa), &len);
  std::thread closer([lfd] {
    const int c = ::accept(lfd, nullptr, nullptr);
    if (c >= 0) ::close(c);
  });
  httpac *h = httpac_new(url_of(ntohs(sa.sin_port)).c_str(), nullptr);
  const std::string big(16u << 20, 'p');
  const int rc = httpac_request(h, HTTPAC_METHOD_POST, "/", nullptr, big.data(), int(big.size()));
  EXPECT_TRUE(rc == HTTPAC_ERR_SEND || rc == HTTPAC_ERR_SHORT_SEND) << rc;
  closer.join();
  httpac_dispose(h);
  ::close(lfd);
}

// A listener that never accepts, with its queue filled, leaves new connections hanging.
TEST(Httpac, ConnectTimeOut) {
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(lfd, 0), 0);
  socklen_t len = sizeof sa;
  ::getsockname(lfd, reinterpret_cast<sockaddr *>(&sa), &len);
  std::vector<int> fillers;
  bool hanging = false;
  for (int i = 0; i < 16 && !hanging; i++) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    pollfd p{fd, POLLOUT, 0};
    hanging = ::poll(&p, 1, 200) == 0;
    fillers.push_back(fd);
  }
  if (!hanging) GTEST_SKIP() << "this kernel completes every connection to a full queue";
  httpac *h = httpac_new(url_of(ntohs(sa.sin_port)).c_str(), nullptr);
  EXPECT_EQ(httpac_set_conn_timeout(h, 1), 30);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), HTTPAC_ERR_CONNECT);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  httpac_dispose(h);
  for (int fd : fillers) ::close(fd);
  ::close(lfd);
}

// A server that sends part of its head and then goes silent (without closing) is given up after
// the receive time-out.
TEST(Httpac, SlowDripThatStopsEndsWithTheReceiveTimeOut) {
  srv server([](int fd, const std::string &) {
    for (const char *piece : {"HTTP/1.0 ", "200 OK\r\n", "X-A: 1\r\n"}) {
      srv::send_all(fd, piece);
      srv::sleep_ms(100);
    }
    srv::sleep_ms(2500);
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  EXPECT_EQ(httpac_set_recv_timeout(h, 1), 30);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "ERR-17");
  httpac_dispose(h);
}

TEST(Httpac, SlowDripInTheBodyEndsWithTheReceiveTimeOut) {
  srv server([](int fd, const std::string &) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n" + std::string(3000, 'b'));
    srv::sleep_ms(2500);
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  httpac_set_recv_timeout(h, 1);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "200");
  EXPECT_EQ(body(h), "ERR-17");
  httpac_dispose(h);
}

// A server that keeps dripping a byte now and then never trips the receive time-out; the
// exchange's deadline ends it.
TEST(Httpac, DeadlineEndsAnEndlessDrip) {
  std::atomic<bool> stop{false};
  srv server([&stop](int fd, const std::string &) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n");
    for (int i = 0; i < 100 && !stop.load(); i++) {
      srv::send_all(fd, "d");
      srv::sleep_ms(200);
    }
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  zvk_time deadline;
  zvk_time_get(&deadline);
  deadline.sec += 2;
  httpac_set_deadline(h, &deadline);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), 0);
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "ERR-17");
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(5));
  stop.store(true);
  httpac_dispose(h);
}

// Eight megabytes arrive over many reads with no allocation after the client was made.
TEST(Httpac, LongBodyStreamsInConstantMemory) {
  constexpr size_t kSize = 8u << 20;
  srv server([](int fd, const std::string &) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\nContent-Length: 8388608\r\n\r\n");
    std::string chunk(65536, 0);
    for (size_t off = 0; off < kSize; off += chunk.size()) {
      for (size_t i = 0; i < chunk.size(); i++) chunk[i] = char((off + i) * 7 % 251);
      srv::send_all(fd, chunk);
    }
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  zvk_stats before;
  zvk_util_stats(&before);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/big", nullptr), 0);
  EXPECT_EQ(header(h, "Content-Length"), "8388608");
  size_t total = 0, reads = 0;
  bool same = true;
  char buf[4000];
  int n;
  while ((n = httpac_get(h, HTTPAC_BODY, buf, int(sizeof buf))) > 0) {
    for (int i = 0; i < n; i++) same = same && buf[i] == char((total + size_t(i)) * 7 % 251);
    total += size_t(n);
    reads++;
  }
  zvk_stats after;
  zvk_util_stats(&after);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(total, kSize);
  EXPECT_TRUE(same);
  EXPECT_GT(reads, 2000u);
  EXPECT_EQ(after.allocs, before.allocs);
  httpac_dispose(h);
}

TEST(Httpac, SecondRequestReconnectsWithoutResolvingAgain) {
  srv server([](int fd, const std::string &req) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n" + req.substr(0, req.find(' ', 4)));
  });
  httpac *h = httpac_new(url_of(server.port(), "localhost").c_str(), nullptr);
  zvk_stats before;
  zvk_util_stats(&before);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/one", nullptr), 0);
  EXPECT_EQ(body(h), "GET /one");
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/two", nullptr), 0);
  EXPECT_EQ(body(h), "GET /two");
  // A request while an answer is still pending drops that connection and opens a new one.
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/three", nullptr), 0);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/four", nullptr), 0);
  EXPECT_EQ(body(h), "GET /four");
  zvk_stats after;
  zvk_util_stats(&after);
  EXPECT_EQ(after.resolves - before.resolves, 1u);
  EXPECT_EQ(server.connections(), 4);
  EXPECT_EQ(server.requests().at(1).substr(0, 30),
            "GET /two HTTP/1.0\r\nHost: local");
  httpac_dispose(h);
}

TEST(Httpac, OverlongHeadFailsWithoutConnecting) {
  srv server([](int fd, const std::string &) { srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n"); });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  const std::string big = "X-Big: " + std::string(1000, 'x');
  const char *const headers[] = {big.c_str(), nullptr};
  EXPECT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", headers), HTTPAC_ERR_HEAD_TOO_LONG);
  srv::sleep_ms(100);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), 0);  // the client still works
  EXPECT_EQ(get_str(h, HTTPAC_STATUS_CODE), "200");
  httpac_dispose(h);
}

TEST(Httpac, UnresolvableHostKillsTheClient) {
  httpac *h = httpac_new("http://no-such-host.invalid/", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), HTTPAC_ERR_RESOLVE);
  EXPECT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "/", nullptr), HTTPAC_ERR_DEAD);
  char b[8];
  EXPECT_EQ(httpac_get(h, HTTPAC_STATUS_CODE, b, 8), HTTPAC_ERR_DEAD);
  httpac_dispose(h);
}

TEST(Httpac, ProxyIsConnectedButTheHostHeaderNamesTheServer) {
  srv proxy([](int fd, const std::string &) { srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\nvia"); });
  const std::string p = "127.0.0.1:" + std::to_string(proxy.port());
  httpac *h = httpac_new("http://service.example:81/", p.c_str());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, "http://service.example:81/x", nullptr), 0);
  EXPECT_EQ(body(h), "via");
  const std::string want = "GET http://service.example:81/x HTTP/1.0\r\nHost: service.example\r\n";
  EXPECT_EQ(proxy.requests().at(0).substr(0, want.size()), want);
  httpac_dispose(h);
}

struct url_case {
  const char *name;
  const char *url;
  int part;
  const char *want;  // NULL: no result
};

class UrlParts : public ::testing::TestWithParam<url_case> {};

TEST_P(UrlParts, SplitAsTheClientDoes) {
  const url_case &c = GetParam();
  httpac *h = httpac_new("http://h/", nullptr);
  const char *got = httpac_parse_url(h, c.url, c.part);
  if (!c.want) EXPECT_EQ(got, nullptr);
  else {
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.want);
  }
  httpac_dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParts,
    ::testing::Values(url_case{"path_of_scheme_and_host", "http://h.example", 3, "/"},
                      url_case{"path_cuts_the_query", "http://h:8080/a/b.xml?q=1", 3, "/a/b.xml"},
                      url_case{"missing_port_is_empty", "http://h.example/x", 2, ""},
                      url_case{"port", "http://h:8080/x", 2, "8080"},
                      url_case{"scheme", "https://h/x", 0, "https"},
                      url_case{"no_scheme", "h.example/x", 0, ""},
                      url_case{"host_without_scheme", "h.example:99/x", 1, "h.example"},
                      url_case{"path_keeps_tilde_and_underscore", "http://h/~u/a_b", 3, "/~u/a_b"},
                      url_case{"bad_path_start", "http://h?x", 3, nullptr},
                      url_case{"colon_without_port", "http://h:/x", 1, nullptr},
                      url_case{"part_out_of_range", "http://h/", 4, nullptr}),
    [](const ::testing::TestParamInfo<url_case> &i) { return std::string(i.param.name); });

TEST(Httpac, ParsedPathServesAsTheRequestPath) {
  srv server([](int fd, const std::string &req) {
    srv::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n" + req.substr(0, req.find("\r\n")));
  });
  httpac *h = httpac_new(url_of(server.port()).c_str(), nullptr);
  const char *path = httpac_parse_url(h, "http://x/deep/file.bin?v=2", 3);
  ASSERT_EQ(httpac_request(h, HTTPAC_METHOD_GET, path, nullptr), 0);
  EXPECT_EQ(body(h), "GET /deep/file.bin HTTP/1.0");
  httpac_dispose(h);
}

TEST(Httpac, CreationRefusesBadUrlsAndReportsBrokenCalls) {
  EXPECT_EQ(httpac_new("ftp://h/", nullptr), nullptr);
  EXPECT_EQ(httpac_new("http://:80/", nullptr), nullptr);
  EXPECT_EQ(httpac_new("http:///", nullptr), nullptr);
  EXPECT_EQ(httpac_new("http://h:99999/", nullptr), nullptr);
  EXPECT_EQ(httpac_new("http://h/", "http://p:1"), nullptr);
  EXPECT_EQ(httpac_new("http://h/", ":8080"), nullptr);
  httpac *ok = httpac_new("h:81", "proxy");
  EXPECT_NE(ok, nullptr);
  httpac_dispose(ok);
  httpac_dispose(nullptr);

  zvk_stats before;
  zvk_util_stats(&before);
  EXPECT_EQ(httpac_new(nullptr, nullptr), nullptr);
  httpac *h = httpac_new("http://h/", nullptr);
  char b[4];
  EXPECT_LT(httpac_get(h, 6, b, 4), 0);
  EXPECT_LT(httpac_get(h, HTTPAC_BODY, nullptr, 4), 0);
  EXPECT_LT(httpac_get(h, HTTPAC_BODY, b, 0), 0);
  EXPECT_LT(httpac_get(h, HTTPAC_HEADER_LINE, b, 4, -1), 0);
  EXPECT_LT(httpac_request(h, 3, "/", nullptr), 0);
  EXPECT_LT(httpac_request(nullptr, 0, "/", nullptr), 0);
  zvk_stats after;
  zvk_util_stats(&after);
  EXPECT_EQ(after.assertions - before.assertions, 7u);
  EXPECT_EQ(httpac_get(h, HTTPAC_BODY, b, 4), 0);  // before any request
  EXPECT_EQ(httpac_get(h, HTTPAC_STATUS_CODE, b, 4), HTTPAC_ERR_NO_ITEM);
  httpac_dispose(h);
}

}  // namespace
