// The RPC layer against a scripted HTTP server on loopback: batching, the request document, and
// how every failure of an exchange comes back as a packet status.
#include "lud3lib/xrpc/xrpc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "http_test_server.h"
#include "lud3lib/crypt.h"
#include "lud3lib/stdc.h"

namespace {

using srv = http_test_server;

// A test packet: the header, then what the test module keeps, then what the done routine saw.
struct tpkt {
  xrpc_packet_adt hdr;
  int n = 0;     // echoed in the request element
  int size = 0;  // > 0: the element is padded to this many bytes
  int depth_seen = 0;
  std::atomic<int> done{0};
  int status = 0, subcode = 0, fault = 0, status_code = 0;
};

int t_prepare(xrpc_packet_adt *p, va_list ap) {
  auto *t = reinterpret_cast<tpkt *>(p);
  t->n = va_arg(ap, int);
  t->size = va_arg(ap, int);
  return t->n < 0 ? -7 : 0;
}

int t_build(xrpc_module_adt *m, char *dst, int room, xrpc_packet_adt *p) {
  auto *t = reinterpret_cast<tpkt *>(p);
  std::string el = std::string("<") + xrpc_module_name(m) + " n=\"" + std::to_string(t->n) + "\"";
  if (t->size > 0) el += " p=\"" + std::string(size_t(t->size) - el.size() - 6, 'x') + "\"";
  el += "/>";
  return stdc_snprintf(dst, size_t(room), "%s", el.c_str());
}

void t_start(xml_parser *p, const char *, const xml_attr *, xrpc_packet_adt *pkt) {
  auto *t = reinterpret_cast<tpkt *>(pkt);
  if (xml_get_level(p) > t->depth_seen) t->depth_seen = xml_get_level(p);
  if (xml_get_level(p) == 2 && xrpc_status_code(pkt) != 0) xrpc_status_set(pkt, XRPC_ERR_STATUS);
}

void t_end(xml_parser *p, const char *, xrpc_packet_adt *pkt) {
  if (xml_get_level(p) == 2) xrpc_status_set(pkt, XRPC_OK);
}

void t_done(xrpc_packet_adt *p) {
  auto *t = reinterpret_cast<tpkt *>(p);
  t->status = xrpc_packet_status(p);
  t->subcode = xrpc_packet_subcode(p);
  t->fault = xrpc_fault_code(p);
  t->status_code = xrpc_status_code(p);
  t->done.store(1);
}

const xrpc_method_ops kOps = {t_prepare, t_build, t_start, t_end, nullptr};
const xrpc_method kEcho = {"echo", nullptr, nullptr, &kOps};
const xrpc_method kAlt = {"alt", "tsvc", "altpath", &kOps};
const xrpc_method *const kMethods[] = {&kEcho, &kAlt};

xrpc_module_adt g_plain_mod, g_ciphered_mod, g_unknown_cipher_mod;
xrpc_crypt_adt g_cipher;

// Registers the test modules once per process.
void register_once() {
  static bool done = false;
  if (done) return;
  done = true;
  const uint8_t key[LUDCRYPT_KEY_BYTES] = {1, 2, 3};
  ludcrypt_set_key(key);
  ASSERT_EQ(xrpc_crypt_add(&g_cipher, LUDCRYPT_ID, &ludcrypt_ops), 0);
  ASSERT_EQ(xrpc_module_add(&g_plain_mod, "tmod", kMethods, 2, 0), 0);
  ASSERT_EQ(xrpc_module_add(&g_ciphered_mod, "cmod", kMethods, 1, LUDCRYPT_ID), 0);
  ASSERT_EQ(xrpc_module_add(&g_unknown_cipher_mod, "umod", kMethods, 1, 7), 0);
}

class Xrpc : public ::testing::Test {
 protected:
  void SetUp() override {
    register_once();
    ctx_ = xrpc_new(4096, nullptr, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  // Contexts live until the process ends; each test takes its own.
  xrpc_context *ctx_ = nullptr;
};

std::string ok_answer(const std::string &body, const std::string &extra_head = "") {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n" + extra_head + "\r\n" + body;
}

int count_of(const std::string &s, const std::string &what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

// Answers each element of the call with an empty element of the same module.
void answer_all(int fd, const std::string &req) {
  const std::string mod = req.find("<tmod") != std::string::npos ? "tmod" : "cmod";
  std::string body = "<?xml version=\"1.0\"?><response>";
  for (int i = count_of(req, "<" + mod + " "); i > 0; i--) body += "<" + mod + "/>";
  srv::send_all(fd, ok_answer(body + "</response>"));
}

std::string url(const srv &s, const std::string &path) {
  return "http://127.0.0.1:" + std::to_string(s.port()) + path;
}

std::string body_of(const std::string &req) { return req.substr(req.find("\r\n\r\n") + 4); }

std::string path_of(const std::string &req) {
  const size_t a = req.find(' ') + 1;
  return req.substr(a, req.find(' ', a) - a);
}

bool wait_done(std::vector<tpkt *> ps, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 5) {
    bool all = true;
    for (tpkt *p : ps) all = all && p->done.load();
    if (all) return true;
    srv::sleep_ms(5);
  }
  return false;
}

// Applies packets on one chain and submits it.
void send(xrpc_context *ctx, std::vector<std::pair<tpkt *, std::string>> items,
          const char *method = "tmod.echo") {
  xrpc_packet_adt *chain = nullptr;
  for (auto &[p, u] : items)
    ASSERT_EQ(xrpc_apply(ctx, &chain, method, u.c_str(), &p->hdr, t_done, p, p->n, p->size), 0);
  xrpc_submit(ctx, &chain);
  EXPECT_EQ(chain, nullptr);
}

TEST_F(Xrpc, PacketsForOneUrlShareOnePostAndAnotherUrlGoesSecond) {
  srv server(answer_all);
  tpkt a, b, c;
  a.n = 1, b.n = 2, c.n = 3;
  send(ctx_, {{&a, url(server, "/a/")}, {&b, url(server, "/a/")}, {&c, url(server, "/b/")}});
  ASSERT_TRUE(wait_done({&a, &b, &c}));
  for (tpkt *p : {&a, &b, &c}) {
    EXPECT_EQ(p->status, 0);
    EXPECT_EQ(p->depth_seen, 2);
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(path_of(reqs[0]), "/a/");
  EXPECT_EQ(body_of(reqs[0]), "<call><tmod n=\"1\"/><tmod n=\"2\"/></call>");
  EXPECT_NE(reqs[0].find("POST /a/ HTTP/1.0\r\n"), std::string::npos);
  EXPECT_EQ(reqs[0].find("X-Ludnet-Info"), std::string::npos);  // plain module
  EXPECT_EQ(path_of(reqs[1]), "/b/");
  EXPECT_EQ(body_of(reqs[1]), "<call><tmod n=\"3\"/></call>");
}

TEST_F(Xrpc, APacketOfAnotherCipherWaitsForItsOwnBatch) {
  srv server(answer_all);
  tpkt a, b, c;
  a.n = 1, b.n = 2, c.n = 3;
  const std::string u = url(server, "/same/");
  xrpc_packet_adt *chain = nullptr;
  ASSERT_EQ(xrpc_apply(ctx_, &chain, "tmod.echo", u.c_str(), &a.hdr, t_done, &a, 1, 0), 0);
  ASSERT_EQ(xrpc_apply(ctx_, &chain, "cmod.echo", u.c_str(), &b.hdr, t_done, &b, 2, 0), 0);
  ASSERT_EQ(xrpc_apply(ctx_, &chain, "tmod.echo", u.c_str(), &c.hdr, t_done, &c, 3, 0), 0);
  xrpc_submit(ctx_, &chain);
  ASSERT_TRUE(wait_done({&a, &b, &c}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(body_of(reqs[0]), "<call><tmod n=\"1\"/><tmod n=\"3\"/></call>");
  EXPECT_NE(reqs[1].find("X-Ludnet-Info: 1-"), std::string::npos);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(c.status, 0);
}

TEST_F(Xrpc, AnElementTooBigForTheBufferFailsAloneAndALaterOneWaitsForTheNextBatch) {
  srv server(answer_all);
  xrpc_context *small = xrpc_new(64, nullptr, nullptr, nullptr);  // limit 56, "<call>" 6
  ASSERT_NE(small, nullptr);
  tpkt big, a, b, c;
  big.size = 50;  // 6 + 50 = 56: not below the limit
  a.size = b.size = c.size = 20;
  const std::string u = url(server, "/s/");
  send(small, {{&big, u}});
  ASSERT_TRUE(wait_done({&big}));
  EXPECT_EQ(big.status, XRPC_ERR_TOO_BIG);
  EXPECT_EQ(server.connections(), 0);

  send(small, {{&a, u}, {&b, u}, {&c, u}});
  ASSERT_TRUE(wait_done({&a, &b, &c}));
  for (tpkt *p : {&a, &b, &c}) EXPECT_EQ(p->status, 0);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(count_of(body_of(reqs[0]), "<tmod "), 2);
  EXPECT_EQ(count_of(body_of(reqs[1]), "<tmod "), 1);
}

// Answers that end every packet of a batch of two with a status.
TEST_F(Xrpc, FailedExchangesComeBackAsPacketStatuses) {
  const struct {
    const char *name;
    std::string answer;
    int status[2];
    int subcode, fault;
  } cases[] = {
      {"root fault", ok_answer("<response fault=\"5\"><tmod/><tmod/></response>"),
       {XRPC_ERR_FAULT, XRPC_ERR_FAULT}, 0, 5},
      {"fewer children", ok_answer("<response><tmod/></response>"), {0, XRPC_IN_PROGRESS}, 0, 0},
      {"element fault", ok_answer("<response><tmod fault=\"-3\"/><tmod/></response>"),
       {XRPC_ERR_FAULT, 0}, 0, 0},
      {"status attribute", ok_answer("<response><tmod status=\"121\"/><tmod/></response>"),
       {XRPC_ERR_STATUS, 0}, 0, 0},
      {"http 404", "HTTP/1.0 404 Not Found\r\n\r\n", {XRPC_ERR_HTTP, XRPC_ERR_HTTP}, 2404, 0},
      {"http 500 with a body", "HTTP/1.0 500 Oops\r\n\r\n<response/>",
       {XRPC_ERR_HTTP, XRPC_ERR_HTTP}, 2500, 0},
      {"empty status line", "\r\n\r\n", {XRPC_ERR_HTTP, XRPC_ERR_HTTP}, 1021, 0},
      {"head cut off", "HTTP/1.0 200 OK\r\nContent-", {XRPC_ERR_HTTP, XRPC_ERR_HTTP}, 1022, 0},
      {"dropped", "", {XRPC_ERR_HTTP, XRPC_ERR_HTTP}, 1022, 0},
      {"root not response", ok_answer("<answer><tmod/><tmod/></answer>"),
       {XRPC_ERR_BAD_RESPONSE, XRPC_ERR_BAD_RESPONSE}, 0, 0},
      {"child of another module", ok_answer("<response><tmod/><other/></response>"),
       {0, XRPC_ERR_BAD_RESPONSE}, 0, 0},
      {"broken xml", ok_answer("<response><tmod/><tmod></response>"),
       {0, XRPC_ERR_BAD_RESPONSE}, 0, 0},
      {"cut inside the body", ok_answer("<response><tmod/><tm"), {0, XRPC_ERR_BAD_RESPONSE}, 0, 0},
      {"extra children ignored", ok_answer("<response><tmod/><tmod/><tmod/><x/></response>"),
       {0, 0}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    srv server([&](int fd, const std::string &) { srv::send_all(fd, c.answer); });
    tpkt a, b;
    send(ctx_, {{&a, url(server, "/x/")}, {&b, url(server, "/x/")}});
    ASSERT_TRUE(wait_done({&a, &b}));
    EXPECT_EQ(a.status, c.status[0]);
    EXPECT_EQ(b.status, c.status[1]);
    if (c.status[1] == XRPC_ERR_HTTP) {
      EXPECT_EQ(b.subcode, c.subcode);
    }
    if (c.status[0] == XRPC_ERR_FAULT) {
      EXPECT_EQ(a.fault, c.fault ? c.fault : -3);
    }
    if (c.status[0] == XRPC_ERR_STATUS) {
      EXPECT_EQ(a.status_code, 121);
    }
    EXPECT_EQ(server.connections(), 1);
  }
}

TEST_F(Xrpc, FailuresBeforeAnythingIsSent) {
  srv server(answer_all);
  // Nothing listening: the connect fails (the HTTP client's -13).
  tpkt refused, bad_path, no_cipher;
  send(ctx_, {{&refused, "http://127.0.0.1:" + std::to_string(unused_port()) + "/"}});
  ASSERT_TRUE(wait_done({&refused}));
  EXPECT_EQ(refused.status, XRPC_ERR_HTTP);
  EXPECT_EQ(refused.subcode, 1013);
  // A URL without a usable path.
  send(ctx_, {{&bad_path, url(server, "") + "x"}});
  ASSERT_TRUE(wait_done({&bad_path}));
  EXPECT_EQ(bad_path.status, XRPC_ERR_BAD_PATH);
  // A module whose cipher is not registered.
  send(ctx_, {{&no_cipher, url(server, "/")}}, "umod.echo");
  ASSERT_TRUE(wait_done({&no_cipher}));
  EXPECT_EQ(no_cipher.status, XRPC_ERR_NO_CIPHER);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(Xrpc, AUrlEndingInPlusTakesTheModuleOrTheAlternativeName) {
  srv server(answer_all);
  tpkt a, b;
  send(ctx_, {{&a, url(server, "/path/+")}});
  ASSERT_TRUE(wait_done({&a}));
  send(ctx_, {{&b, url(server, "/path/+")}}, "tmod.alt");
  ASSERT_TRUE(wait_done({&b}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(path_of(reqs[0]), "/path/tmod");
  EXPECT_EQ(path_of(reqs[1]), "/path/altpath");
}

TEST_F(Xrpc, AnEncipheredCallNeedsTheCipherHeaderInTheAnswer) {
  srv server([&](int fd, const std::string &) {
    srv::send_all(fd, ok_answer("<response><cmod/></response>"));
  });
  tpkt a;
  send(ctx_, {{&a, url(server, "/c/")}}, "cmod.echo");
  ASSERT_TRUE(wait_done({&a}));
  EXPECT_EQ(a.status, XRPC_ERR_CIPHER_MISMATCH);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  const size_t h = reqs[0].find("\r\nX-Ludnet-Info: 1-");
  ASSERT_NE(h, std::string::npos);
  // The body went out enciphered with the key id of the header.
  const std::string key_id = reqs[0].substr(h + 19, 13);
  const std::string seen_body = body_of(reqs[0]);
  lud_rc4 rc;
  ASSERT_EQ(ludcrypt_key(&rc, key_id.c_str()), 0);
  std::string plain = seen_body;
  lud_rc4_crypt(&rc, plain.data(), plain.data(), int(plain.size()));
  EXPECT_EQ(plain, "<call><cmod n=\"0\"/></call>");
  EXPECT_NE(seen_body, plain);
}

// One byte every 250 ms, from the first byte of the answer or from its body: 12 s or more for
// the whole answer, against a deadline of 3 s.
TEST_F(Xrpc, AnAnswerThatDripsEndsAtTheExchangeDeadline) {
  for (bool head_first : {false, true}) {
    SCOPED_TRACE(head_first ? "head sent at once" : "head dripped");
    srv server([head_first](int fd, const std::string &) {
      const std::string head = ok_answer("");
      const std::string answer = ok_answer("<response><tmod/>" + std::string(40, ' ') + "</response>");
      size_t at = 0;
      if (head_first) {
        srv::send_all(fd, head);
        at = head.size();
      }
      for (; at < answer.size(); at++) {
        if (::send(fd, &answer[at], 1, MSG_NOSIGNAL) <= 0) return;
        srv::sleep_ms(250);
      }
    });
    xrpc_set_timeout_once(ctx_, 1, 1, 1);
    tpkt a;
    const auto t0 = std::chrono::steady_clock::now();
    send(ctx_, {{&a, url(server, "/d/")}});
    ASSERT_TRUE(wait_done({&a}));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(a.status, XRPC_ERR_HTTP);
    EXPECT_EQ(a.subcode, 1017);
    EXPECT_LT(took, std::chrono::seconds(8));
  }
  // The time-outs were for those exchanges only.
  srv quick(answer_all);
  tpkt b;
  send(ctx_, {{&b, url(quick, "/q/")}});
  ASSERT_TRUE(wait_done({&b}));
  EXPECT_EQ(b.status, 0);
}

TEST(XrpcRegistry, RefusesBadAndDuplicateRegistrations) {
  register_once();
  static xrpc_module_adt m1, m2;
  const xrpc_method_ops no_build = {nullptr, nullptr, nullptr, nullptr, nullptr};
  const xrpc_method bad1 = {"x", nullptr, nullptr, &no_build};
  const xrpc_method bad2 = {nullptr, nullptr, nullptr, &kOps};
  const xrpc_method bad3 = {"x", nullptr, nullptr, nullptr};
  const xrpc_method *const b1[] = {&bad1}, *const b2[] = {&bad2}, *const b3[] = {&bad3};
  EXPECT_EQ(xrpc_module_add(nullptr, "r1", kMethods, 1, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, nullptr, kMethods, 1, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "r1", nullptr, 1, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "r1", kMethods, 0, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "r1", kMethods, 1, -1), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "r1", b1, 1, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "r1", b2, 1, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "r1", b3, 1, 0), -1);
  EXPECT_EQ(xrpc_module_add(&m1, "tmod", kMethods, 1, 0), -1);        // name taken
  EXPECT_EQ(xrpc_module_add(&g_plain_mod, "r1", kMethods, 1, 0), -1); // record taken
  EXPECT_STREQ(xrpc_module_name(&g_plain_mod), "tmod");              // unchanged
  EXPECT_EQ(xrpc_module_add(&m1, "r1", kMethods, 1, 0), 0);
  EXPECT_EQ(xrpc_module_add(&m2, "r1", kMethods, 1, 0), -1);

  static xrpc_crypt_adt c1;
  xrpc_crypt_ops half = ludcrypt_ops;
  half.crypt = nullptr;
  EXPECT_EQ(xrpc_crypt_add(nullptr, 9, &ludcrypt_ops), -1);
  EXPECT_EQ(xrpc_crypt_add(&c1, 9, nullptr), -1);
  EXPECT_EQ(xrpc_crypt_add(&c1, 0, &ludcrypt_ops), -1);
  EXPECT_EQ(xrpc_crypt_add(&c1, 9, &half), -1);
  EXPECT_EQ(xrpc_crypt_add(&c1, LUDCRYPT_ID, &ludcrypt_ops), -1);  // id taken
  EXPECT_EQ(xrpc_crypt_add(&g_cipher, 9, &ludcrypt_ops), -1);      // record taken
  EXPECT_EQ(xrpc_crypt_add(&c1, 9, &ludcrypt_ops), 0);
}

TEST(XrpcRegistry, RegisteringWhileContextsWorkIsSafe) {
  register_once();
  constexpr int kMods = 40;
  static xrpc_module_adt mods[kMods];
  static char names[kMods][8];
  static std::atomic<int> registered{0};
  // Answers each call with one empty element named after the call's first element.
  srv server([](int fd, const std::string &req) {
    const std::string body = body_of(req);
    const size_t a = body.find("<call><") + 7;
    const std::string mod = body.substr(a, body.find(' ', a) - a);
    srv::send_all(fd, ok_answer("<?xml version=\"1.0\"?><response><" + mod + "/></response>"));
  });
  std::thread reg([] {
    for (int i = 0; i < kMods; i++) {
      std::snprintf(names[i], sizeof names[i], "race%d", i);
      EXPECT_EQ(xrpc_module_add(&mods[i], names[i], kMethods, 1, 0), 0);
      registered.store(i + 1);
      srv::sleep_ms(2);
    }
  });
  xrpc_context *ctx = xrpc_new(4096, nullptr, nullptr, nullptr);
  const std::string u = url(server, "/r/");
  int exchanges = 0;
  for (int done = 0; done < kMods;) {
    done = registered.load();
    // A name never registered walks the whole list while it grows.
    tpkt none;
    xrpc_packet_adt *empty = nullptr;
    EXPECT_EQ(xrpc_apply(ctx, &empty, "nosuch.echo", u.c_str(), &none.hdr, t_done, &none, 0, 0), -1);
    EXPECT_EQ(empty, nullptr);
    if (done == 0) {
      srv::sleep_ms(1);
      continue;
    }
    // A module registered a moment ago is found, and its exchange runs to the end.
    const int k = done - 1;
    const std::string method = "race" + std::to_string(k) + ".echo";
    tpkt p;
    xrpc_packet_adt *chain = nullptr;
    ASSERT_EQ(xrpc_apply(ctx, &chain, method.c_str(), u.c_str(), &p.hdr, t_done, &p, k, 0), 0) << method;
    xrpc_submit(ctx, &chain);
    ASSERT_TRUE(wait_done({&p}));
    EXPECT_EQ(p.status, 0) << method;
    exchanges++;
  }
  reg.join();
  EXPECT_GT(exchanges, 1);
  bool saw_late = false;
  for (const std::string &r : server.requests())
    saw_late |= body_of(r).find("<race39 n=\"39\"/>") != std::string::npos;
  EXPECT_TRUE(saw_late);
}

TEST_F(Xrpc, ApplyRefusesAndLeavesTheChainAlone) {
  tpkt first, p;
  xrpc_packet_adt *chain = nullptr;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(unused_port()) + "/";
  ASSERT_EQ(xrpc_apply(ctx_, &chain, "tmod.echo", nowhere.c_str(), &first.hdr, t_done, &first, 1, 0),
            0);
  const struct {
    const char *method, *url;
    int n, rc;
  } cases[] = {
      {"tmod", "http://h/", 0, -1},          // no dot
      {"tm.echo", "http://h/", 0, -1},       // no such module
      {"tmod.nothing", "http://h/", 0, -1},  // no such method
      {"tmod.echo", nullptr, 0, -1},         // no URL and no service
      {"tmod.alt", nullptr, 0, XRPC_ERR_NO_URL},  // the service is not in the directory
      {"tmod.echo", "", 0, -1},
      {"tmod.echo", "http://h/", -1, -7},    // refused by the method's prepare
  };
  for (const auto &c : cases) {
    EXPECT_EQ(xrpc_apply(ctx_, &chain, c.method, c.url, &p.hdr, t_done, &p, c.n, 0), c.rc)
        << c.method;
    EXPECT_EQ(chain, &first.hdr);
  }
  EXPECT_EQ(xrpc_packet_is_inprogress(&first.hdr), 1);
  EXPECT_EQ(xrpc_packet_data(&first.hdr), &first);
  xrpc_submit(ctx_, &chain);
  ASSERT_TRUE(wait_done({&first}));
  EXPECT_EQ(first.status, XRPC_ERR_HTTP);
}

}  // namespace
