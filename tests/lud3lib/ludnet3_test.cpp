// Client instances and the service directory against the online service double on loopback.
// The library keeps process-wide state that never ends (one directory, one coordinator, instance
// workers), so each test runs in a child process of its own.
#include "lud3lib/ludnet3.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lud3lib/servdir.h"
#include "lud3lib/stdc.h"
#include "platform/zvk/zvk.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

// A sanitizer report in a child must fail its test; the child ends with _exit, before the
// sanitizer's own exit code would apply.
std::atomic<bool> g_sanitizer_report{false};
extern "C" void __sanitizer_report_error_summary(const char *summary) {
  g_sanitizer_report.store(true);
  std::fprintf(stderr, "%s\n", summary);
}

namespace {

void isolated(const std::function<void()> &body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(240);
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() || g_sanitizer_report.load() ? 1 : 0);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
  }
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the test's child process failed";
}

bool wait_until(const std::function<bool()> &pred, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// A wall clock the test moves: real time at the start plus the offset it sets.
std::atomic<uint32_t> g_clock_base{0};
std::atomic<int32_t> g_clock_offset{0};
void test_clock(void *, zvk_time *out) {
  out->sec = g_clock_base.load() + uint32_t(g_clock_offset.load());
  out->usec = 0;
}
void inject_clock() {
  zvk_time now;
  zvk_time_get(&now);
  g_clock_base.store(now.sec);
  zvk_time_inject(test_clock, nullptr);
}

std::atomic<int> g_state{0};
std::atomic<int> g_reports{0};
void on_status(ludnet3_instance *, int state) {
  g_state.store(state);
  g_reports.fetch_add(1);
}

// The game's side: settings pointing at the service double, the library started, a head.
struct client {
  onlinesim_runner sim;
  ludnet3_instance *head = nullptr;
  ludnet3_params params{};

  bool start(const std::string &scenario, bool start_head = true) {
    if (!sim.start(scenario, "records.jsonl")) {
      ADD_FAILURE() << sim.error();
      return false;
    }
    setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
    setenv("HB_LUDNET_DIRECTORY_HOST", "127.0.0.1", 1);
    setenv("HB_LUDNET_DIRECTORY_PORT", std::to_string(sim.port()).c_str(), 1);
    EXPECT_EQ(ludnet3_init(nullptr, "", 9 * 3600), 0);
    ludnet3_option_set(4, 0);  // no sales machine on the head
    params.srcid = "ABCDEFGHIJKLMNOPQRST";
    params.model[0] = "J42", params.model[1] = "J", params.model[2] = "A", params.model[3] = "A";
    params.model[4] = "20040113";
    params.status = on_status;
    head = ludnet3_new(nullptr, &params);
    EXPECT_NE(head, nullptr);
    if (!head) return false;
    if (start_head) {
      EXPECT_EQ(ludnet3_start(head), 0);
    }
    return true;
  }
  bool ready() {
    return wait_until([&] { return g_state.load() == LUDNET3_STATE_READY; });
  }
  int check() {
    int err = -99;
    const int rc = ludnet3_services_check(head, &err);
    last_error = err;
    return rc;
  }
  bool records_reach(size_t n, int ms = 20000) {
    return wait_until([&] { return sim.records().size() >= n; }, ms);
  }
  int last_error = 0;
};

// A game-side request module for the double's "numbering" service.
struct num_packet {
  xrpc_packet_adt hdr;
  int label;
  char number[32];
  std::atomic<int> done{0};
  int status;
};

int num_prepare(xrpc_packet_adt *p, va_list ap) {
  reinterpret_cast<num_packet *>(p)->label = va_arg(ap, int);
  return 0;
}
int num_build(xrpc_module_adt *m, char *dst, int room, xrpc_packet_adt *p) {
  return stdc_snprintf(dst, size_t(room), "<%s method=\"assign\" label=\"L%d\"/>",
                       xrpc_module_name(m), reinterpret_cast<num_packet *>(p)->label);
}
void num_start(xml_parser *parser, const char *, const xml_attr *attrs, xrpc_packet_adt *p) {
  auto *n = reinterpret_cast<num_packet *>(p);
  if (xml_get_level(parser) != 2) return (void)xrpc_status_set(p, XRPC_ERR_NO_URL);
  const char *v = xml_attr_getvalue_byname(attrs, "number");
  if (!v || xrpc_status_code(p) != 0) return (void)xrpc_status_set(p, XRPC_ERR_STATUS);
  stdc_strlcpy(n->number, v, sizeof n->number);
}
void num_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  if (xml_get_level(parser) == 2) xrpc_status_set(p, XRPC_OK);
}
void num_done(xrpc_packet_adt *p) {
  auto *n = reinterpret_cast<num_packet *>(p);
  n->status = xrpc_packet_status(p);
  n->done.store(1);
}
const xrpc_method_ops kNumOps = {num_prepare, num_build, num_start, num_end, nullptr};
const xrpc_method kAssign = {"assign", "numbering", nullptr, &kNumOps};
const xrpc_method *const kNumMethods[] = {&kAssign};
xrpc_module_adt g_numbering;

void register_numbering() { ASSERT_EQ(xrpc_module_add(&g_numbering, "numbering", kNumMethods, 1, 0), 0); }

// Sends one chain of packets and waits for all of them.
bool request(xrpc_context *ctx, std::vector<num_packet *> ps) {
  xrpc_packet_adt *chain = nullptr;
  for (num_packet *p : ps) {
    p->done.store(0);
    if (xrpc_apply(ctx, &chain, "numbering.assign", nullptr, &p->hdr, num_done, p, p->label) != 0)
      return false;
  }
  xrpc_submit(ctx, &chain);
  return wait_until([&] {
    for (num_packet *p : ps)
      if (!p->done.load()) return false;
    return true;
  });
}

TEST(Ludnet3, HeadFetchesTheEncipheredDirectoryAndBatchesRequestsForOneUrl) {
  isolated([] {
    client c;
    ASSERT_TRUE(c.start(onlinesim_runner::scenario_path("default.json")));
    register_numbering();
    ASSERT_TRUE(c.ready());
    EXPECT_EQ(c.check(), 0);
    EXPECT_EQ(c.last_error, 0);
    EXPECT_EQ(ludnet3_services_state(c.head), 3);
    EXPECT_EQ(ludnet3_status_get(c.head) & 0x80000000u, 0u);  // in service
    auto rec = c.sim.records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "path"), "/");
    EXPECT_EQ(onlinesim_runner::json_number(rec[0], "cipher"), 1);
    EXPECT_EQ(onlinesim_runner::json_number(rec[0], "answer_cipher"), 1);
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "srcid"), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "model"), "J42:J:A:A:20040113");
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "body"),
              "<call srcid=\"ABCDEFGHIJKLMNOPQRST\" model=\"J42:J:A:A:20040113\">"
              "<services method=\"get\"/></call>");
    EXPECT_NE(rec[0].find("\"violations\":[]"), std::string::npos) << rec[0];

    char url[128];
    const std::string want = c.sim.base_url() + "/numbering/";
    EXPECT_EQ(ludnet3_url_get(url, int(sizeof url), "numbering"), int(want.size()));
    EXPECT_EQ(std::string(url), want);
    EXPECT_EQ(ludnet3_url_get(nullptr, 0, "numbering"), 0);
    EXPECT_EQ(ludnet3_url_get(url, int(sizeof url), "nosuch"), -1);

    // Three packets on one chain go out in one call document to the directory's URL.
    num_packet a, b, d;
    a.label = 1, b.label = 1, d.label = 2;
    ASSERT_TRUE(request(ludnet3_xrpc(c.head), {&a, &b, &d}));
    for (num_packet *p : {&a, &b, &d}) EXPECT_EQ(p->status, 0);
    EXPECT_STRNE(a.number, b.number);  // one label counts up
    rec = c.sim.records();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(onlinesim_runner::json_string(rec[1], "path"), "/numbering/");
    EXPECT_EQ(onlinesim_runner::json_number(rec[1], "cipher"), 0);
    EXPECT_EQ(onlinesim_runner::json_string(rec[1], "body"),
              "<call srcid=\"ABCDEFGHIJKLMNOPQRST\" model=\"J42:J:A:A:20040113\">"
              "<numbering method=\"assign\" label=\"L1\"/><numbering method=\"assign\" label=\"L1\"/>"
              "<numbering method=\"assign\" label=\"L2\"/></call>");
    EXPECT_NE(rec[1].find("\"violations\":[]"), std::string::npos) << rec[1];

    // An enciphered module's request goes to its service's URL and its answer is deciphered.
    // (The packet record has room for the module's own fields behind the header.)
    struct {
      num_packet p;
      char room[512];
    } big;
    num_packet &income = big.p;
    const int32_t coins[6] = {10, 0, 0, 0, 0, 0};
    xrpc_packet_adt *chain = nullptr;
    ASSERT_EQ(xrpc_apply(ludnet3_xrpc(c.head), &chain, "posevent.income", nullptr, &income.hdr,
                         num_done, &income, int32_t(0), int32_t(0), coins, 1u), 0);
    xrpc_submit(ludnet3_xrpc(c.head), &chain);
    ASSERT_TRUE(wait_until([&] { return income.done.load() == 1; }));
    EXPECT_EQ(income.status, 0);
    rec = c.sim.records();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(onlinesim_runner::json_string(rec[2], "path"), "/posevent/");
    EXPECT_EQ(onlinesim_runner::json_number(rec[2], "cipher"), 1);
    EXPECT_EQ(onlinesim_runner::json_number(rec[2], "answer_cipher"), 1);
    EXPECT_NE(rec[2].find("\"violations\":[]"), std::string::npos) << rec[2];
  });
}

// A first fetch that fails leaves the client below ready with the error of the answer; resuming
// fetches again.
TEST(Ludnet3, AFailedFirstFetchIsReportedWithItsError) {
  const struct {
    const char *scenario;
    int check, error;
  } cases[] = {
      {"directory_status_100.json", 2, 100},
      {"http_404.json", 1, 2404},
      {"root_fault_5.json", 1, 0},
      {"no_cipher_header.json", 1, 0},
      {"directory_item_without_url.json", 1, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.scenario);
    isolated([&] {
      client c;
      ASSERT_TRUE(c.start(onlinesim_runner::scenario_path(k.scenario)));
      ASSERT_TRUE(wait_until([&] { return ludnet3_services_state(c.head) == 1; }));
      ASSERT_TRUE(wait_until([&] { return g_state.load() == LUDNET3_STATE_INITIAL; }));
      EXPECT_EQ(c.check(), k.check);
      EXPECT_EQ(c.last_error, k.error);
      EXPECT_EQ(ludnet3_services_error(c.head), k.error);
      EXPECT_NE(ludnet3_status_get(c.head) & 0x80000000u, 0u);
      EXPECT_EQ(ludnet3_url_get(nullptr, 0, "posevent"), -1);  // nothing was published
      ASSERT_EQ(c.sim.records().size(), 1u);

      EXPECT_EQ(ludnet3_resume(c.head), 0);
      EXPECT_EQ(c.check(), 4);
      EXPECT_EQ(c.last_error, 0);
      ASSERT_TRUE(c.records_reach(2));
      ASSERT_TRUE(wait_until([&] { return ludnet3_services_state(c.head) == 1; }));
      EXPECT_EQ(c.check(), k.check);
    });
  }
}

TEST(Ludnet3, TheDirectoryIsRefreshedAtHalfItsValidity) {
  isolated([] {
    inject_clock();
    client c;
    ASSERT_TRUE(c.start(onlinesim_runner::scenario_path("directory_expire_600.json")));
    ASSERT_TRUE(c.ready());
    ASSERT_EQ(c.sim.records().size(), 1u);
    g_clock_offset.store(299);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.sim.records().size(), 1u);
    g_clock_offset.store(300);
    ASSERT_TRUE(c.records_reach(2));
    ASSERT_TRUE(wait_until([&] { return g_reports.load() >= 2; }));
    EXPECT_EQ(g_state.load(), LUDNET3_STATE_READY);
    EXPECT_EQ(c.check(), 0);
    // The next refresh is again 300 s after that answer.
    g_clock_offset.store(599);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.sim.records().size(), 2u);
    g_clock_offset.store(600);
    ASSERT_TRUE(c.records_reach(3));
  });
}

TEST(Ludnet3, FailedRefreshesAreToleratedUntilTheDirectoryExpires) {
  isolated([] {
    inject_clock();
    client c;
    ASSERT_TRUE(c.start(std::string(HB_LUD3LIB_SCENARIOS) + "/refresh_fails_after_first.json"));
    ASSERT_TRUE(c.ready());
    // Valid until 600: refreshes at 300 and 480 fail and reschedule (at least 180 s later).
    for (const auto &step : {std::pair{300, 2u}, std::pair{480, 3u}}) {
      const int at = step.first;
      const size_t n = step.second;
      g_clock_offset.store(at - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(c.sim.records().size(), n - 1) << at;
      g_clock_offset.store(at);
      ASSERT_TRUE(c.records_reach(n)) << at;
      ASSERT_TRUE(wait_until([&] { return g_reports.load() >= int(n); })) << at;
      EXPECT_EQ(c.check(), 0) << at;
      char url[128];
      EXPECT_GT(ludnet3_url_get(url, int(sizeof url), "posevent"), 0);  // still in use
    }
    // The one at 660 finds the directory expired.
    g_clock_offset.store(660);
    ASSERT_TRUE(c.records_reach(4));
    ASSERT_TRUE(wait_until([&] { return ludnet3_services_state(c.head) == 1; }));
    EXPECT_EQ(c.check(), 1);
    EXPECT_EQ(c.last_error, 5000);
    ASSERT_TRUE(wait_until([&] { return g_state.load() == LUDNET3_STATE_INITIAL; }));
  });
}

TEST(Ludnet3, ARefreshAnsweredWithStatus100FailsAtOnce) {
  isolated([] {
    inject_clock();
    client c;
    ASSERT_TRUE(c.start(std::string(HB_LUD3LIB_SCENARIOS) + "/refresh_status_100.json"));
    ASSERT_TRUE(c.ready());
    g_clock_offset.store(300);
    ASSERT_TRUE(c.records_reach(2));
    ASSERT_TRUE(wait_until([&] { return ludnet3_services_state(c.head) == 1; }));
    EXPECT_EQ(c.check(), 2);
    EXPECT_EQ(c.last_error, 100);
  });
}

TEST(Ludnet3, ADrippingAnswerEndsAtTheDeadline) {
  isolated([] {
    client c;
    ASSERT_TRUE(c.start(onlinesim_runner::scenario_path("slow_drip.json"), false));
    xrpc_set_timeout_eternity(ludnet3_xrpc(c.head), 2, 2, 2);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(ludnet3_start(c.head), 0);
    ASSERT_TRUE(wait_until([&] { return ludnet3_services_state(c.head) == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(12));
    EXPECT_EQ(c.check(), 1);
    EXPECT_EQ(c.last_error, 1017);
  });
}

// Dropped, delayed and cut answers; the client keeps working afterwards.
TEST(Ludnet3, TheClientRecoversFromDroppedDelayedAndCutAnswers) {
  isolated([] {
    client c;
    ASSERT_TRUE(c.start(onlinesim_runner::scenario_path("flaky.json")));
    register_numbering();
    ASSERT_TRUE(wait_until([&] { return ludnet3_services_state(c.head) == 1; }));
    EXPECT_EQ(c.check(), 1);
    EXPECT_EQ(c.last_error, 1022);  // closed without an answer head
    ludnet3_resume(c.head);         // answered after 3 s
    ASSERT_TRUE(c.ready());
    num_packet a, b;
    a.label = b.label = 7;
    ASSERT_TRUE(request(ludnet3_xrpc(c.head), {&a}));  // cut inside the body
    EXPECT_EQ(a.status, XRPC_ERR_BAD_RESPONSE);
    ASSERT_TRUE(request(ludnet3_xrpc(c.head), {&b}));
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(c.sim.records().size(), 4u);
  });
}

TEST(Ludnet3, ManyRequestsFromSeveralThreads) {
  isolated([] {
    client c;
    ASSERT_TRUE(c.start(onlinesim_runner::scenario_path("default.json")));
    register_numbering();
    ASSERT_TRUE(c.ready());
    constexpr int kThreads = 4, kEach = 30;
    std::vector<std::thread> ts;
    std::atomic<int> good{0};
    for (int t = 0; t < kThreads; t++) {
      ts.emplace_back([&, t] {
        for (int i = 0; i < kEach; i++) {
          num_packet p;
          p.label = t;
          if (request(ludnet3_xrpc(c.head), {&p}) && p.status == 0) good.fetch_add(1);
          char url[128];
          ludnet3_url_get(url, int(sizeof url), "userdata");
          ludnet3_status_get(c.head);
        }
      });
    }
    for (auto &t : ts) t.join();
    EXPECT_EQ(good.load(), kThreads * kEach);
    for (const auto &r : c.sim.records()) EXPECT_NE(r.find("\"violations\":[]"), std::string::npos);
  });
}

TEST(Ludnet3, InstancesAndTheCoordinator) {
  isolated([] {
    client c;
    ASSERT_TRUE(c.start(onlinesim_runner::scenario_path("default.json"), false));
    EXPECT_EQ(ludnet3_new(nullptr, nullptr), nullptr);
    ludnet3_params p = c.params;
    p.srcid = nullptr;
    EXPECT_EQ(ludnet3_new(c.head, &p), nullptr);
    p.srcid = c.params.srcid;
    EXPECT_EQ(ludnet3_new(c.head, &p), nullptr);  // the head already has that srcid
    p.srcid = "SECOND";
    ludnet3_instance *second = ludnet3_new(c.head, &p);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ludnet3_start(nullptr), -1);
    EXPECT_EQ(ludnet3_resume(nullptr), -1);
    EXPECT_EQ(ludnet3_xrpc(nullptr), nullptr);
    EXPECT_EQ(ludnet3_status_get(nullptr), 0u);
    EXPECT_EQ(ludnet3_services_check(nullptr, nullptr), -1);
    EXPECT_EQ(ludnet3_services_state(nullptr), -1);
    EXPECT_EQ(ludnet3_posevent_state(nullptr), -1);
    EXPECT_EQ(ludnet3_posevent_error(c.head), -1);  // the head has no sales machine here
    EXPECT_NE(ludnet3_xrpc(second), ludnet3_xrpc(c.head));

    // With option word 1 the second instance's sales machine counts: it cannot start yet.
    ludnet3_option_set(1, 1);
    EXPECT_EQ(ludnet3_option_get(1), 1);
    ASSERT_EQ(ludnet3_start(c.head), 0);
    ASSERT_EQ(ludnet3_start(second), 0);
    EXPECT_EQ(ludnet3_start(second), -1);  // already in the list
    EXPECT_EQ(ludnet3_start(c.head), -1);
    p.srcid = "SECOND";
    EXPECT_EQ(ludnet3_new(c.head, &p), nullptr);  // now in the list
    ASSERT_TRUE(wait_until([&] { return g_state.load() == LUDNET3_STATE_SALES_FAILED; }));
    EXPECT_EQ(ludnet3_posevent_state(second), 1);
    EXPECT_EQ(ludnet3_services_state(second), 3);  // the head's directory machine
    EXPECT_EQ(c.check(), 0);
    EXPECT_EQ(ludnet3_coin_throw(second, nullptr, 0), -1);

    // Without it, the same list is ready.
    ludnet3_option_set(1, 0);
    EXPECT_EQ(ludnet3_resume(c.head), 0);
    ASSERT_TRUE(wait_until([&] { return g_state.load() == LUDNET3_STATE_READY; }));
  });
}

TEST(Ludnet3, HelpersAndOptionWords) {
  char buf[64];
  EXPECT_EQ(ludnet3_sicstr_make(buf, int(sizeof buf), "J42", "A", "B", "C", "20040113"), 18);
  EXPECT_STREQ(buf, "J42:A:B:C:20040113");
  EXPECT_EQ(ludnet3_sicstr_make(buf, int(sizeof buf), "J42", "A", "B", "C", nullptr), 9);
  EXPECT_STREQ(buf, "J42:A:B:C");
  EXPECT_EQ(ludnet3_sicstr_make(buf, 12, "J42", "A", "B", "C", "20040113"), 18);
  EXPECT_STREQ(buf, "J42:A:B:C:2");
  EXPECT_EQ(ludnet3_sicstr_make(buf, 5, "J42", "A", "B", "C", "20040113"), 18);
  EXPECT_STREQ(buf, "J42:");

  const int64_t s = ludnet3_subcode(2404);
  EXPECT_EQ(int32_t(s & 0xffffffff), 2000);
  EXPECT_EQ(int32_t(s >> 32), 404);
  const int64_t n = ludnet3_subcode(-1017);
  EXPECT_EQ(int32_t(n & 0xffffffff), -1000);
  EXPECT_EQ(int32_t(n >> 32), -17);

  isolated([] {
    EXPECT_EQ(ludnet3_init(nullptr, "0123456789012345678901234567890123", 0), -1);
    ASSERT_EQ(ludnet3_init(nullptr, "example.net", 0), 0);
    const int32_t defaults[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(ludnet3_option_get(i), defaults[i]) << i;
    EXPECT_EQ(ludnet3_option_set(2, 2), 2);
    EXPECT_EQ(ludnet3_option_get(2), 2);
    ludnet3_option_set(2, 1);
    EXPECT_EQ(ludnet3_option_get(2), 3);
    ludnet3_option_set(2, 3);
    ludnet3_option_set(0, 0);
    EXPECT_EQ(ludnet3_option_get(2), 1);
    EXPECT_EQ(ludnet3_option_get(0), 0);

    // The directory's address: the host label setting, the domain, and a port other than 80.
    char url[80];
    unsetenv("HB_LUDNET_DIRECTORY_HOST");
    unsetenv("HB_LUDNET_DIRECTORY_PORT");
    EXPECT_EQ(servdir_url(url, int(sizeof url)), 29);
    EXPECT_STREQ(url, "http://directory.example.net/");
    setenv("HB_LUDNET_DIRECTORY_PORT", "8080", 1);
    servdir_url(url, int(sizeof url));
    EXPECT_STREQ(url, "http://directory.example.net:8080/");
    setenv("HB_LUDNET_DIRECTORY_HOST", "a-label-long-enough-to-make-the-url-too-long", 1);
    EXPECT_EQ(servdir_url(url, int(sizeof url)), -1);
  });
}

TEST(Servdir, HeldTablesAreNeverWritten) {
  isolated([] {
    ASSERT_EQ(servdir_create(1024), 0);
    int slot = 7;
    EXPECT_EQ(servdir_lookup("posevent", &slot), nullptr);  // empty: no hold
    EXPECT_EQ(slot, -1);
    ASSERT_EQ(servdir_begin(), 0);
    ASSERT_EQ(servdir_add("posevent", "http://a/p/"), 0);
    ASSERT_EQ(servdir_add("local", "http://a/game/+"), 0);
    ASSERT_EQ(servdir_publish(), 0);
    const char *u = servdir_lookup("local", &slot);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u, "http://a/game/+");
    int none;
    EXPECT_EQ(servdir_lookup("nosuch", &none), nullptr);
    // While that URL is held, a new directory goes into the other table...
    int held;
    ASSERT_NE(servdir_lookup("local", &held), nullptr);
    ASSERT_EQ(servdir_begin(), 0);
    ASSERT_EQ(servdir_add("local", "http://b/game/+"), 0);
    ASSERT_EQ(servdir_publish(), 0);
    EXPECT_STREQ(u, "http://a/game/+");  // the holder's string is untouched
    int s2;
    EXPECT_STREQ(servdir_lookup("local", &s2), "http://b/game/+");
    servdir_release(s2);
    EXPECT_EQ(servdir_lookup("posevent", &s2), nullptr);
    // ...and the following fetch is refused until both holds are given back.
    EXPECT_EQ(servdir_begin(), -1);
    servdir_release(held);
    EXPECT_EQ(servdir_begin(), -1);
    servdir_release(slot);
    EXPECT_EQ(servdir_begin(), 0);
    // A full table refuses the pair; nothing is published from it.
    std::string longurl(600, 'u');
    EXPECT_EQ(servdir_add("x", longurl.c_str()), 0);
    EXPECT_EQ(servdir_add("y", longurl.c_str()), -1);
    servdir_release(-1);
    servdir_release(2);  // ignored
  });
}

}  // namespace
