// The request-module library through its exports: the Base64 and date-time helpers, and the
// four modules' round trips and error cases against the online service double on loopback.
#include "lud3mod/lud3mod.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lud3lib/ludnet3.h"
#include "tests/lud3lib/double_client.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace {

// ---- the library as a program loads it ----

TEST(Lud3mod, LoadsAndResolvesItsExports) {
  void *h = dlopen(HB_LUD3MOD_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char *name : {"ludnet3_numbering_add", "ludnet3_userdata_add", "ludnet3_userid_add",
                           "ludnet3_package_add", "base64_encode", "base64_decode",
                           "dbutil_time2str", "dbutil_str2time"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  EXPECT_EQ(dlsym(h, "assign_build"), nullptr);  // internals stay hidden
  auto enc = reinterpret_cast<int (*)(char *, int, const void *, int)>(dlsym(h, "base64_encode"));
  char out[8];
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(enc(out, int(sizeof out), "abc", 3), 4);
  EXPECT_STREQ(out, "YWJj");
  dlclose(h);
}

// ---- Base64 ----

TEST(Base64, Encode) {
  const struct {
    const char *src;
    int len, size;
    const char *text;
    int result;
  } cases[] = {
      {"abc", 3, 16, "YWJj", 4},
      {"a", 1, 16, "YQ==", 4},
      {"ab", 2, 16, "YWI=", 4},
      {"abc", 3, 3, "YW", 4},         // two characters and the terminator fit
      {"abcdef", 6, 6, "YWJjZ", 8},   // a whole group, then what fits of the next
      {"abc", 0, 16, "", 0},
      {"abc", -5, 16, "", 0},
      {"\xff\xfe\xfd", 3, 16, "//79", 4},
  };
  for (const auto &c : cases) {
    char out[16];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(base64_encode(out, c.size, c.src, c.len), c.result) << c.text;
    EXPECT_STREQ(out, c.text);
  }
  char out[4] = "xyz";
  EXPECT_EQ(base64_encode(out, 0, "abc", 3), 4);
  EXPECT_STREQ(out, "xyz");  // nothing written
}

TEST(Base64, Decode) {
  const struct {
    const char *text;
    int size, result;
    const char *bytes;
  } cases[] = {
      {"YWJj", 16, 3, "abc"},
      {"YW\nJj", 16, 3, "abc"},          // white space anywhere
      {" Y W\tJ j\r\n", 16, 3, "abc"},
      {"YQ==", 16, 1, "a"},
      {"YWI=", 16, 2, "ab"},
      {"YQ==YWJj", 16, 1, "a"},          // stops after the padded group
      {"YWJjYW", 16, -1, ""},            // ends inside a group
      {"YW*j", 16, -1, ""},
      {"=WJj", 16, -1, ""},
      {"Y=Jj", 16, -1, ""},
      {"YWJjYWJj", 4, -1, "abc"},        // the second group does not fit; the first stays
      {"", 16, 0, ""},
  };
  for (const auto &c : cases) {
    char out[16] = {};
    EXPECT_EQ(base64_decode(out, c.size, c.text, int(std::strlen(c.text))), c.result) << c.text;
    EXPECT_EQ(std::memcmp(out, c.bytes, std::strlen(c.bytes)), 0) << c.text;
  }
  // Every byte value round-trips.
  uint8_t all[256], back[256];
  for (int i = 0; i < 256; i++) all[i] = uint8_t(i);
  char text[400];
  ASSERT_EQ(base64_encode(text, int(sizeof text), all, 256), 344);
  ASSERT_EQ(base64_decode(back, 256, text, 344), 256);
  EXPECT_EQ(std::memcmp(all, back, 256), 0);
}

// ---- date and time texts ----

void set_zone(const char *tz) {
  setenv("TZ", tz, 1);
  tzset();
}

TEST(DbUtil, TimesRoundTripInEveryWholeHourZone) {
  const int32_t t = 1073964896;  // 2004-01-13 03:34:56 UTC
  const struct {
    const char *tz;
    const char *text;
  } zones[] = {
      {"UTC0", "2004-01-13 03:34:56+0"},
      {"JST-9", "2004-01-13 12:34:56+9"},
      {"EST5", "2004-01-12 22:34:56-5"},
      {"<+14>-14", "2004-01-13 17:34:56+14"},
      {"<-11>11", "2004-01-12 16:34:56-11"},
  };
  for (const auto &z : zones) {
    set_zone(z.tz);
    char buf[32];
    const int n = dbutil_time2str(t, buf, int(sizeof buf));
    EXPECT_EQ(n, int(std::strlen(z.text))) << z.tz;
    EXPECT_STREQ(buf, z.text) << z.tz;
    int32_t back = 0;
    EXPECT_EQ(dbutil_str2time(&back, buf), 0) << z.tz;
    EXPECT_EQ(back, t) << z.tz;
    for (int32_t other : {86400, 951782400 /* 2000-02-29 */, 2000000000}) {
      dbutil_time2str(other, buf, int(sizeof buf));
      EXPECT_EQ(dbutil_str2time(&back, buf), 0) << z.tz << " " << buf;
      EXPECT_EQ(back, other) << z.tz << " " << buf;
    }
    char small[8];
    EXPECT_EQ(dbutil_time2str(t, small, int(sizeof small)), n);
    EXPECT_STREQ(small, std::string(z.text).substr(0, 7).c_str());
  }
  set_zone("UTC0");
}

TEST(DbUtil, ReadsTextsAndRefusesMalformedOnes) {
  int32_t t = 0;
  EXPECT_EQ(dbutil_str2time(&t, "2004-01-13 12:34:56+9"), 0);
  EXPECT_EQ(t, 1073964896);
  EXPECT_EQ(dbutil_str2time(&t, "2004-01-13 03:34:56"), 0);  // no zone: UTC
  EXPECT_EQ(t, 1073964896);
  EXPECT_EQ(dbutil_str2time(&t, "2004-01-12 22:34:56-5"), 0);
  EXPECT_EQ(t, 1073964896);
  EXPECT_EQ(dbutil_str2time(nullptr, "2004-01-13 12:34:56"), 0);
  t = 7;
  for (const char *bad : {"2004-01-13/12:34:56", "2004-01-13 12:34", "2004-01-13 12:34:56+",
                          "2004-13-13 12:34:56", "2004-01-13 24:00:00", "x", "",
                          "2004-01-13 12:34:56 junk"})
    EXPECT_EQ(dbutil_str2time(&t, bad), -1) << bad;
  EXPECT_EQ(t, 7);
  EXPECT_EQ(dbutil_str2time(&t, nullptr), -1);
}

// ---- the modules against the service double ----

using double_client::on_status;
using double_client::wait_until;

constexpr const char *kScenario = R"({
  "data": {
    "numbering": {"first": 41},
    "package": {"items": [
      {"url": "{base}/pkg/a.bin", "name": "update-a", "desc": "first", "size": 1000,
       "pkgtype": "data", "sumtype": "md5", "sum": "0123456789abcdef0123456789abcdef"},
      {"url": "{base}/pkg/b.bin", "name": "a-name-longer-than-thirty-one-characters",
       "size": 2000, "pkgtype": "data"},
      {"url": "{base}/pkg/c.bin", "name": "c"}, {"url": "{base}/pkg/d.bin", "name": "d"},
      {"url": "{base}/pkg/e.bin", "name": "e"}]}
  },
  "rules": [
    {"match": {"srcid": "FAULTY", "module": "numbering"}, "times": -1, "element": {"status": 5}},
    {"match": {"srcid": "FAULTY", "module": "userdata", "method": "read"}, "times": -1,
     "element": {"children": [{"name": "b", "text": "AAA*"}]}},
    {"match": {"srcid": "FAULTY", "module": "userid", "method": "ctou"}, "times": -1,
     "element": {"extra_children": [{"name": "note"}]}},
    {"match": {"srcid": "FAULTY", "module": "package", "method": "list"}, "times": -1,
     "element": {"extra_children": [{"name": "junk"}]}}
  ]
})";

// The service double, the library with its modules, a head and a second instance whose
// exchanges the scenario answers with faults. Set up once for the tests below.
struct env {
  onlinesim_runner sim;
  ludnet3_instance *head = nullptr, *faulty = nullptr;
  ludnet3_params params{}, fparams{};
  bool up = false;

  env() {
    if (!double_client::start(sim, "lud3mod.json", kScenario, "lud3mod.jsonl", {"--state", "lud3mod_state.txt"})) return;
    EXPECT_EQ(ludnet3_numbering_add(), 0);
    EXPECT_EQ(ludnet3_userdata_add(), 0);
    EXPECT_EQ(ludnet3_userid_add(), 0);
    EXPECT_EQ(ludnet3_package_add(), 0);
    EXPECT_EQ(ludnet3_numbering_add(), -1);  // once each
    double_client::cabinet(params, "CABINET");
    head = ludnet3_new(nullptr, &params);
    fparams = params;
    fparams.srcid = "FAULTY";
    faulty = head ? ludnet3_new(head, &fparams) : nullptr;
    if (!faulty) return;
    up = double_client::bring_up(head);
  }
  static env &get() {
    static env e;
    return e;
  }
  // The last recorded exchange.
  std::string last() const {
    auto r = sim.records();
    return r.empty() ? "" : r.back();
  }
};

std::atomic<int> g_done{0};
void done(xrpc_packet_adt *) { g_done.fetch_add(1); }

// Applies one request and waits for it; the packet's status, or 99 when it could not be sent.
template <class... A>
int call(ludnet3_instance *inst, const char *method, xrpc_packet_adt *pkt, A... args) {
  xrpc_context *ctx = ludnet3_xrpc(inst);
  xrpc_packet_adt *chain = nullptr;
  const int before = g_done.load();
  if (xrpc_apply(ctx, &chain, method, nullptr, pkt, done, nullptr, args...) != 0) return 99;
  xrpc_submit(ctx, &chain);
  if (!wait_until([&] { return g_done.load() > before; })) return 98;
  return xrpc_packet_status(pkt);
}

class Modules : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(env::get().up); }
  env &e = env::get();
};

TEST_F(Modules, NumberingHandsOutNumbersTruncatedToTheDestination) {
  numbering_assign_packet p{};
  char number[32];
  ASSERT_EQ(call(e.head, "numbering.assign", &p.hdr, static_cast<const char *>("M"), "cardv1",
                 "card16m10", number, int32_t(sizeof number)),
            0);
  EXPECT_EQ(std::strlen(number), 16u);
  EXPECT_EQ(std::string(number).substr(0, 15), "000000000000041");
  const std::string rec = e.last();
  EXPECT_EQ(onlinesim_runner::json_number(rec, "cipher"), 0);
  EXPECT_NE(rec.find("<numbering method=\\\"assign\\\" label=\\\"cardv1\\\" model=\\\"M\\\" "
                     "format=\\\"card16m10\\\"/>"),
            std::string::npos)
      << rec;
  char small[6];
  ASSERT_EQ(call(e.head, "numbering.assign", &p.hdr, static_cast<const char *>(nullptr), "cardv1",
                 "card16m10", small, int32_t(sizeof small)),
            0);
  EXPECT_STREQ(small, "00000");
  ASSERT_EQ(call(e.head, "numbering.assign", &p.hdr, static_cast<const char *>(nullptr), "plain",
                 static_cast<const char *>(nullptr), number, int32_t(sizeof number)),
            0);
  EXPECT_STREQ(number, "41");
  // A status in the answer; a missing label is refused before anything is sent.
  EXPECT_EQ(call(e.faulty, "numbering.assign", &p.hdr, static_cast<const char *>(nullptr), "x",
                 static_cast<const char *>(nullptr), number, int32_t(sizeof number)),
            XRPC_ERR_STATUS);
  EXPECT_EQ(call(e.head, "numbering.assign", &p.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), static_cast<const char *>(nullptr), number,
                 int32_t(sizeof number)),
            99);
}

TEST_F(Modules, UserDataGoesOutInPiecesAndComesBackWhole) {
  std::vector<uint8_t> data(1100);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + 3);
  const int32_t when = 1073964896;
  userdata_write_packet w{};
  ASSERT_EQ(call(e.head, "userdata.write", &w.hdr, static_cast<const char *>("M"), "soldier",
                 "CARD0001", static_cast<const uint8_t *>(data.data()), int32_t(data.size()), when),
            0);
  const std::string body = onlinesim_runner::json_string(e.last(), "body");
  char t[32];
  dbutil_time2str(when, t, int(sizeof t));
  EXPECT_EQ(body.find("<userdata method=\"write\" card=\"CARD0001\" time=\"" + std::string(t) +
                      "\" model=\"M\" label=\"soldier\"><b>"),
            body.find("<userdata"));
  std::vector<size_t> pieces;
  for (size_t at = body.find("<b>"); at != std::string::npos; at = body.find("<b>", at + 1))
    pieces.push_back(body.find("</b>", at) - at - 3);
  EXPECT_EQ(pieces, (std::vector<size_t>{684, 684, 104}));

  std::vector<uint8_t> back(1100, 0xee);
  userdata_read_packet r{};
  ASSERT_EQ(call(e.head, "userdata.read", &r.hdr, static_cast<const char *>("M"), "soldier",
                 "CARD0001", back.data(), int32_t(back.size())),
            0);
  EXPECT_EQ(r.bytes, 1100);
  EXPECT_EQ(r.time, when);
  EXPECT_EQ(back, data);

  // A destination the record does not fill exactly, an unknown card, an undecodable piece.
  std::vector<uint8_t> bigger(1200);
  EXPECT_EQ(call(e.head, "userdata.read", &r.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), "CARD0001", bigger.data(),
                 int32_t(bigger.size())),
            XRPC_ERR_NO_URL);
  EXPECT_EQ(r.bytes, 1100);
  std::vector<uint8_t> smaller(1000);
  EXPECT_EQ(call(e.head, "userdata.read", &r.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), "CARD0001", smaller.data(),
                 int32_t(smaller.size())),
            XRPC_ERR_NO_URL);
  EXPECT_LE(r.bytes, 1000);
  EXPECT_EQ(call(e.head, "userdata.read", &r.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), "NOSUCH", back.data(), int32_t(back.size())),
            XRPC_ERR_STATUS);
  EXPECT_EQ(call(e.faulty, "userdata.read", &r.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), "CARD0001", back.data(), int32_t(back.size())),
            XRPC_ERR_NO_URL);
  EXPECT_EQ(r.bytes, 0);

  // An empty write without a time stores an empty record.
  ASSERT_EQ(call(e.head, "userdata.write", &w.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), "CARD0002", static_cast<const uint8_t *>(nullptr),
                 int32_t(0), int32_t(0)),
            0);
  EXPECT_NE(e.last().find("<userdata method=\\\"write\\\" card=\\\"CARD0002\\\"></userdata>"),
            std::string::npos);
  uint8_t none[1];
  EXPECT_EQ(call(e.head, "userdata.read", &r.hdr, static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr), "CARD0002", none, int32_t(0)),
            0);
}

TEST_F(Modules, UserIdsAreEncipheredAndRegisterUsersAndCards) {
  userid_adduser_packet a{};
  ASSERT_EQ(call(e.head, "userid.adduser", &a.hdr, static_cast<const char *>("M"), "hero", "pw",
                 "CARD1", int32_t(1)),
            0);
  EXPECT_STREQ(a.alter, "");
  EXPECT_EQ(onlinesim_runner::json_number(e.last(), "cipher"), 1);
  EXPECT_NE(e.last().find("<userid method=\\\"adduser\\\" model=\\\"M\\\" user=\\\"hero\\\" "
                          "pass=\\\"pw\\\" card=\\\"CARD1\\\" aflag=\\\"1\\\"/>"),
            std::string::npos)
      << e.last();
  ASSERT_EQ(call(e.head, "userid.adduser", &a.hdr, static_cast<const char *>(nullptr), "hero",
                 "other", static_cast<const char *>(nullptr), int32_t(0)),
            0);
  EXPECT_STREQ(a.alter, "hero2");  // the name was taken

  userid_addcard_packet c{};
  ASSERT_EQ(call(e.head, "userid.addcard", &c.hdr, static_cast<const char *>(nullptr), "hero", "pw",
                 "CARD2"),
            0);
  EXPECT_EQ(call(e.head, "userid.addcard", &c.hdr, static_cast<const char *>(nullptr), "hero",
                 "wrong", "CARD3"),
            XRPC_ERR_STATUS);

  userid_ctou_packet u{};
  for (const char *card : {"CARD1", "CARD2"}) {
    ASSERT_EQ(call(e.head, "userid.ctou", &u.hdr, static_cast<const char *>(nullptr), card), 0);
    EXPECT_STREQ(u.user, "hero") << card;
    EXPECT_EQ(u.active, 1) << card;
  }
  EXPECT_EQ(call(e.head, "userid.ctou", &u.hdr, static_cast<const char *>(nullptr), "CARD3"),
            XRPC_ERR_STATUS);
  EXPECT_EQ(call(e.faulty, "userid.ctou", &u.hdr, static_cast<const char *>(nullptr), "CARD1"),
            XRPC_ERR_NO_URL);  // a child in the answer
}

TEST_F(Modules, PackageListFillsAtMostTheCapacity) {
  package_item items[3];
  std::memset(items, 0x55, sizeof items);
  package_list_packet l{};
  ASSERT_EQ(call(e.head, "package.list", &l.hdr, static_cast<const char *>("M"), "data", items,
                 int32_t(2)),
            0);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(std::string(items[0].url), e.sim.base_url() + "/pkg/a.bin");
  EXPECT_STREQ(items[0].name, "update-a");
  EXPECT_STREQ(items[0].desc, "first");
  EXPECT_EQ(items[0].size, 1000);
  EXPECT_STREQ(items[0].pkgtype, "data");
  EXPECT_STREQ(items[0].sumtype, "md5");
  EXPECT_STREQ(items[0].sum, "0123456789abcdef0123456789abcdef");
  EXPECT_STREQ(items[1].name, "a-name-longer-than-thirty-one-c");  // truncated to 31
  EXPECT_STREQ(items[1].sumtype, "");
  EXPECT_EQ(items[2].size, 0x55555555);  // beyond the capacity: untouched
  EXPECT_EQ(onlinesim_runner::json_number(e.last(), "cipher"), 0);
  EXPECT_EQ(call(e.faulty, "package.list", &l.hdr, static_cast<const char *>(nullptr), "data",
                 items, int32_t(3)),
            XRPC_ERR_NO_URL);

  package_intend_packet i{};
  ASSERT_EQ(call(e.head, "package.intend", &i.hdr, static_cast<const char *>("M"), items[0].url), 0);
  std::ifstream st("lud3mod_state.txt");
  std::string all((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("package/intended " + std::string(items[0].url)), std::string::npos) << all;
}

}  // namespace
