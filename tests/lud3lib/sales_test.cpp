// Sales reporting against the online service double on loopback: synchronisation, income timing,
// the sale ring, the fault that switches the method, the "dummy" wipe, and restarts (also after
// a kill mid-report) that resume from the counters in non-volatile memory. The library's state
// lives for the whole process, so every client runs in a child process of its own; the service
// double runs in the test process and outlives the clients.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lud3lib/ludnet3.h"
#include "lud3lib/nvram_store.h"
#include "lud3lib/xrpc/xrpc_local.h"
#include "platform/zvk/zvk.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

std::atomic<bool> g_sanitizer_report{false};
extern "C" void __sanitizer_report_error_summary(const char *summary) {
  g_sanitizer_report.store(true);
  std::fprintf(stderr, "%s\n", summary);
}

namespace {

constexpr const char *kSrcid = "CAB00000000000000001";

bool wait_until(const std::function<bool()> &pred, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

pid_t spawn(const std::function<void()> &body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(120);
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() || g_sanitizer_report.load() ? 1 : 0);
  }
  return pid;
}

int reap(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
  }
  return st;
}

void isolated(const std::function<void()> &body) {
  const pid_t pid = spawn(body);
  ASSERT_GE(pid, 0);
  const int st = reap(pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the client's process failed";
}

// The service double as a child process whose output goes to a file: the clients are forked
// from this process, which therefore runs no thread of its own (the sanitizers' fork rules).
class sim_process {
 public:
  ~sim_process() {
    if (in_fd_ >= 0) ::close(in_fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      reap_pid(pid_);
    }
  }
  bool start(const std::string &scenario, const std::string &record,
             const std::vector<std::string> &extra) {
    record_ = record;
    const std::string log = record + ".log";
    std::vector<std::string> args = {HB_ONLINESIM_PYTHON, "-B", HB_ONLINESIM_SCRIPT, "--key-file",
                                     onlinesim_runner::fixture_key_file(), "--watch-stdin",
                                     "--scenario", scenario, "--record", record};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    in_fd_ = in[1];
    if (rc != 0) return false;
    const std::string mark = "onlinesim: listening on ";
    return wait_until([&] {
      std::ifstream f(log);
      for (std::string line; std::getline(f, line);)
        if (line.compare(0, mark.size(), mark) == 0) {
          port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
          return port_ > 0;
        }
      return false;
    }, 15000);
  }
  int port() const { return port_; }
  std::vector<std::string> records() const {
    std::vector<std::string> lines;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.back() == '}') lines.push_back(line);
    return lines;
  }

 private:
  static void reap_pid(pid_t pid) {
    int st;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int port_ = 0;
  std::string record_;
};

// The service double with a scenario written from `json`, its record and its state file.
struct service {
  sim_process sim;
  bool start(const std::string &name, const std::string &json) {
    const std::string path = name + ".json";
    std::ofstream(path) << json;
    std::remove("state.txt");
    // Each test starts from blank non-volatile memory.
    const std::string nv = "nvram_" + name;
    std::filesystem::remove_all(nv);
    setenv("HB_NVRAM_DIR", nv.c_str(), 1);
    if (!sim.start(path, name + ".jsonl", {"--state", "state.txt"})) {
      ADD_FAILURE() << "the service double did not start; see " << name << ".jsonl.log";
      return false;
    }
    return true;
  }
  // "posevent/<srcid>/coins/1" and so on -> value.
  std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> m;
    std::ifstream in("state.txt");
    for (std::string line; std::getline(in, line);) {
      const size_t sp = line.find(' ');
      if (sp != std::string::npos) m[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return m;
  }
  std::string total(const std::string &what) const {
    auto m = state();
    auto it = m.find(std::string("posevent/") + kSrcid + "/" + what);
    return it == m.end() ? "" : it->second;
  }
  // Bodies of the exchanges posted to /posevent/, oldest first.
  std::vector<std::string> posevent_bodies() const {
    std::vector<std::string> out;
    for (const auto &r : sim.records())
      if (onlinesim_runner::json_string(r, "path") == "/posevent/") {
        EXPECT_NE(r.find("\"violations\":[]"), std::string::npos) << r;
        out.push_back(onlinesim_runner::json_string(r, "body"));
      }
    return out;
  }
  bool posevent_reach(size_t n, int ms = 20000) const {
    return wait_until([&] { return posevent_bodies().size() >= n; }, ms);
  }
};

size_t count_of(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

std::atomic<int> g_state{0};
void on_status(ludnet3_instance *, int state) { g_state.store(state); }

// A wall clock the test moves (real time at the start plus an offset).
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

struct client_options {
  int area = 1;
  int delay = 0, max = 0;  // option words 11 and 12
  bool fresh = true;       // option word 5: an unusable record is replaced by a fresh one
};

// In a child: the library set up against the double, a head with a sales machine of two coin
// slots, three articles and two payment kinds, started.
ludnet3_instance *start_client(const service &svc, const client_options &o) {
  setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
  setenv("HB_LUDNET_DIRECTORY_HOST", "127.0.0.1", 1);
  setenv("HB_LUDNET_DIRECTORY_PORT", std::to_string(svc.sim.port()).c_str(), 1);
  EXPECT_EQ(ludnet3_init(nullptr, "", 9 * 3600), 0);
  ludnet3_option_set(1, 1);  // the sales machine counts for the overall state
  if (o.fresh) ludnet3_option_set(5, 1);
  static ludnet3_params p{};
  p.srcid = kSrcid;
  p.model[0] = "J42", p.model[1] = "J", p.model[2] = "A", p.model[3] = "A";
  p.coin_slots = 2;
  p.article_kinds = 3;
  p.payment_kinds = 2;
  p.nvram_area = o.area;
  p.income_delay = o.delay;
  p.income_max = o.max;
  p.status = on_status;
  ludnet3_instance *head = ludnet3_new(nullptr, &p);
  EXPECT_NE(head, nullptr);
  if (head) {
    EXPECT_EQ(ludnet3_start(head), 0);
  }
  return head;
}

bool ready() {
  return wait_until([] { return g_state.load() == LUDNET3_STATE_READY; });
}

int coin(ludnet3_instance *h, int slot, int amount) {
  const sale_article a = {slot, amount};
  return ludnet3_coin_throw(h, &a, 1);
}
int sale(ludnet3_instance *h, int article, int amount, int payment, int paid) {
  const sale_article a = {article, amount};
  const sale_payment p = {payment, paid};
  return ludnet3_coin_consume(h, &a, 1, &p, 1);
}

const std::string kCall = std::string("<call srcid=\"") + kSrcid + "\" model=\"J42:J:A:A\">";

std::string sync_body(const std::string &coins, const std::string &sales, const std::string &sale,
                      bool flag) {
  const std::string f = flag ? " sync=\"1\"" : "";
  return kCall + "<posevent method=\"income\"" + coins + f + "/><posevent method=\"sales\"" +
         sales + f + "/><posevent method=\"sale\"" + sale + f + "/></call>";
}

TEST(Sales, SynchronisesThenReportsIncomeAfterTheDelayAndSalesOneByOne) {
  service svc;
  ASSERT_TRUE(svc.start("sync", R"({"data": {"posevent": {"approve": "1a2b", "margin": 5000}}})"));
  isolated([&] {
    inject_clock();
    ludnet3_instance *h = start_client(svc, {1, 3, 10, true});
    ASSERT_TRUE(ready());
    EXPECT_EQ(ludnet3_posevent_state(h), 3);
    EXPECT_EQ(ludnet3_status_get(h) & 0x80000000u, 0u);
    auto bodies = svc.posevent_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0],
              sync_body(" slot1=\"00000000\" slot2=\"00000000\"",
                        " play=\"00000000\" coin=\"00000000\" service=\"00000000\" article=\"0\"",
                        " article1=\"00000000\" article2=\"00000000\" article3=\"00000000\""
                        " payment1=\"00000000\" payment2=\"00000000\"",
                        true));

    // The approve value is read as hex; a margin above 1000 is kept as 1000.
    uint8_t rec[128];
    ASSERT_EQ(zvk_nvram_read(rec, 128, 0, 1), 128);
    auto word = [&](int at) { return uint32_t(rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16 | rec[at + 3] << 24); };
    EXPECT_EQ(word(0), 0x200u);
    EXPECT_EQ(word(4), 4u);  // phase 4, in service
    EXPECT_EQ(word(20), 0x1a2bu);
    EXPECT_EQ(word(24), 1000u);

    // Bad arguments change nothing.
    EXPECT_EQ(coin(h, 0, 1), -1);
    EXPECT_EQ(coin(h, 3, 1), -1);
    EXPECT_EQ(sale(h, 0, 1, 1, 1), -1);
    EXPECT_EQ(sale(h, 4, 1, 1, 1), -1);
    EXPECT_EQ(sale(h, 1, 1, 3, 1), -1);
    EXPECT_EQ(ludnet3_coin_throw(nullptr, nullptr, 0), -1);

    // Coins at 0, 2 and 4 s with a delay of 3 s go out together at 7 s.
    // (Each coin is left time to be taken by the worker before the clock moves on.)
    for (int t : {0, 2, 4}) {
      g_clock_offset.store(t);
      ASSERT_EQ(coin(h, t == 2 ? 2 : 1, 100), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    g_clock_offset.store(6);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(svc.posevent_bodies().size(), 1u);
    g_clock_offset.store(7);
    ASSERT_TRUE(svc.posevent_reach(2));
    EXPECT_EQ(svc.posevent_bodies()[1],
              kCall + "<posevent method=\"income\" slot1=\"000000c8\" slot2=\"00000064\"/></call>");

    // A steady coin every 2 s goes out at the latest 10 s after the first unreported one.
    for (int t = 20; t <= 30; t += 2) {
      g_clock_offset.store(t);
      if (t == 30) {
        ASSERT_TRUE(svc.posevent_reach(3));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(svc.posevent_bodies().size(), 2u) << t;
      ASSERT_EQ(coin(h, 2, 1), 0) << t;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(svc.posevent_bodies()[2],
              kCall + "<posevent method=\"income\" slot2=\"00000069\"/></call>");

    // The synchronisation's "sale" was answered, so sales go out one by one as "sale".
    ASSERT_EQ(sale(h, 2, 1, 1, 300), 0);
    ASSERT_TRUE(svc.posevent_reach(4));
    EXPECT_EQ(svc.posevent_bodies()[3],
              kCall + "<posevent method=\"sale\" article2=\"00000001\" payment1=\"0000012c\"/></call>");
    EXPECT_TRUE(wait_until([&] { return svc.total("payments/1") == "300"; }));
    EXPECT_EQ(svc.total("coins/1"), "200");
    EXPECT_EQ(svc.total("coins/2"), "105");
  });
}

TEST(Sales, TheRingHoldsTenEntriesWhileAReportIsInFlight) {
  service svc;
  ASSERT_TRUE(svc.start("ring", R"({"rules": [
      {"match": {"module": "posevent", "method": "sale"}, "skip": 1, "delay": 3}]})"));
  isolated([&] {
    ludnet3_instance *h = start_client(svc, {2, 0, 0, true});
    ASSERT_TRUE(ready());
    ASSERT_EQ(sale(h, 1, 1, 1, 100), 0);
    ASSERT_TRUE(svc.posevent_reach(2));  // in flight for 3 s
    for (int i = 0; i < 10; i++) ASSERT_EQ(sale(h, 1 + i % 3, 1, 2, 1), 0);
    ASSERT_TRUE(svc.posevent_reach(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto bodies = svc.posevent_bodies();
    ASSERT_EQ(bodies.size(), 3u);  // nine entries in one document
    EXPECT_EQ(count_of(bodies[2], "<posevent method=\"sale\""), 9u);
    // The first of them covers one sale, the last (the tenth entry) two.
    EXPECT_NE(bodies[2].find("<posevent method=\"sale\" article1=\"00000002\" payment2=\"00000001\"/>"),
              std::string::npos)
        << bodies[2];
    EXPECT_NE(bodies[2].find("<posevent method=\"sale\" article1=\"00000005\" article3=\"00000003\" "
                             "payment2=\"0000000a\"/></call>"),
              std::string::npos)
        << bodies[2];
    EXPECT_TRUE(wait_until([&] { return svc.total("payments/2") == "10"; }));
    EXPECT_EQ(svc.total("articles/3"), "3");
  });
}

TEST(Sales, Fault201OnEverySaleSwitchesToTheTotalsMethodAndKeepsTheEntries) {
  service svc;
  ASSERT_TRUE(svc.start("fault201", R"({"rules": [
      {"match": {"module": "posevent", "method": "sale"}, "skip": 1,
       "element": {"fault": 201}}]})"));
  isolated([&] {
    ludnet3_instance *h = start_client(svc, {3, 0, 0, true});
    ASSERT_TRUE(ready());
    ASSERT_EQ(sale(h, 1, 2, 1, 200), 0);
    ASSERT_TRUE(svc.posevent_reach(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(sale(h, 3, 1, 2, 1), 0);
    ASSERT_TRUE(svc.posevent_reach(3));
    EXPECT_EQ(svc.posevent_bodies()[2],
              kCall +
                  "<posevent method=\"sales\" play=\"00000002\" coin=\"000000c8\" service=\"00000000\""
                  " article=\"1\"/><posevent method=\"sales\" play=\"00000003\" coin=\"000000c8\""
                  " service=\"00000001\" article=\"3\"/></call>");
    EXPECT_TRUE(wait_until([&] { return svc.total("sales/play") == "3"; }));
    EXPECT_EQ(svc.total("sales/service"), "1");
  });
}

TEST(Sales, ADummyAnswerWipesTheStoredCountersAndReportingGoesOn) {
  service svc;
  ASSERT_TRUE(svc.start("dummy", R"({"data": {"posevent": {"dummy": 1}}})"));
  isolated([&] {
    ludnet3_instance *h = start_client(svc, {4, 0, 0, true});
    ASSERT_TRUE(ready());
    ASSERT_EQ(coin(h, 1, 7), 0);
    ASSERT_TRUE(svc.posevent_reach(2));
    EXPECT_TRUE(wait_until([&] { return svc.total("coins/1") == "7"; }));
    // Both copies are empty blocks (a valid CRC, no data) and stay so.
    for (int copy = 0; copy < 2; copy++) {
      uint8_t b[128];
      ASSERT_EQ(zvk_nvram_read(b, 128, copy, 4), 128);
      EXPECT_EQ(crc16_x25(b, 128), 0x0F47);
      for (int i = 0; i < 126; i++) ASSERT_EQ(b[i], 0) << copy << " " << i;
    }
  });
}

// A stored record of magic 0x200 with 300 coins in slot 1 and the given status word.
void store_record(int area, uint32_t status) {
  uint8_t block[128] = {};
  nvram_store st{};
  ASSERT_GE(nvram_store_open(&st, block, 128, 2, nullptr, 0, area), -2);
  if (nvram_store_wipe(&st) != 0) FAIL() << "wipe";
  uint8_t rec[124] = {};
  const uint32_t words[8] = {0x200, status, 0, 0, 0, 0, 0, 300};  // magic, status, ..., coins[0] at 28
  for (int w = 0; w < 8; w++)
    for (int k = 0; k < 4; k++) rec[4 * w + k] = uint8_t(words[w] >> (8 * k));
  ASSERT_EQ(nvram_store_write(&st, 0, rec, 124), 124);
}

TEST(Sales, AStoredStatusOutsideThePhasesNeverWedgesReporting) {
  struct status_case {
    uint32_t status;
    bool fresh;          // option word 5
    const char *slot1;   // what the first report carries
  } cases[] = {
      {0x80000009u, false, "0000012c"},  // flag and phase 9: counters kept, phase 0
      {0x8000003fu, true, "00000000"},   // phase 63 with word 5: wiped, a fresh record
      {0x00000100u, false, "0000012c"},  // a flag other than bit 31
      {0x80000003u, false, "0000012c"},  // a usable word: kept as it is
  };
  for (const status_case &c : cases) {
    SCOPED_TRACE(c.status);
    service svc;
    ASSERT_TRUE(svc.start("badphase" + std::to_string(c.status), "{}"));
    isolated([&] {
      store_record(8, c.status);
      client_options o;
      o.area = 8;
      o.fresh = c.fresh;
      ludnet3_instance *h = start_client(svc, o);
      ASSERT_TRUE(ready());
      ASSERT_EQ(coin(h, 2, 5), 0);
      EXPECT_TRUE(wait_until([&] { return svc.total("coins/2") == "5"; }));
      bool carried = false;
      for (const auto &b : svc.posevent_bodies())
        carried |= b.find(std::string("slot1=\"") + c.slot1 + "\"") != std::string::npos;
      EXPECT_TRUE(carried);
    });
  }
}

TEST(Sales, WithoutAUsableStoreTheMachineNeverStarts) {
  service svc;
  ASSERT_TRUE(svc.start("nostore", "{}"));
  isolated([&] {
    client_options o;
    o.area = 5;
    o.fresh = false;  // a blank area cannot be opened and is not replaced
    ludnet3_instance *h = start_client(svc, o);
    ASSERT_TRUE(wait_until([] { return g_state.load() == LUDNET3_STATE_SALES_FAILED; }));
    EXPECT_EQ(ludnet3_posevent_state(h), 1);
    EXPECT_NE(ludnet3_status_get(h) & 0x80000000u, 0u);
    EXPECT_EQ(coin(h, 1, 1), 0);  // counted in memory, never reported
    EXPECT_TRUE(svc.posevent_bodies().empty());
  });
}

// Answers of the module itself, parsed without a network.
int answer_status(const char *method, const std::string &doc) {
  static xrpc_context *ctx = xrpc_new(4096, nullptr, nullptr, nullptr);
  struct {
    xrpc_packet_adt hdr;
    char fields[512];
  } pkt{};
  const int32_t values[12] = {};
  xrpc_packet_adt *chain = nullptr;
  const bool income = std::string(method) == "posevent.income";
  const int rc = income ? xrpc_apply(ctx, &chain, method, "http://127.0.0.1/", &pkt.hdr, nullptr,
                                     nullptr, int32_t(0), int32_t(0), values, 1u)
                        : xrpc_apply(ctx, &chain, method, "http://127.0.0.1/", &pkt.hdr, nullptr,
                                     nullptr, int32_t(0), int32_t(0), values, 1u, values, 1u, 0u,
                                     int32_t(0), int32_t(3), int32_t(2));
  if (rc != 0) return 99;
  struct feed {
    std::string text;
    size_t at = 0;
  } f{doc};
  xrpc_answer_chain(ctx, &chain, [](char *buf, int room, void *u) {
    auto *fd = static_cast<feed *>(u);
    const size_t n = std::min(size_t(room), fd->text.size() - fd->at);
    std::memcpy(buf, fd->text.data() + fd->at, n);
    fd->at += n;
    return int(n);
  }, &f);
  return xrpc_packet_status(&pkt.hdr);
}

TEST(Posevent, AnswersAreCheckedElementByElement) {
  isolated([] {
    ASSERT_EQ(ludnet3_init(nullptr, "", 0), 0);
    const struct {
      const char *method, *doc;
      int status;
    } cases[] = {
        {"posevent.sale", "<response><posevent approve=\"1a2b\" margin=\"5000\"/></response>", 0},
        {"posevent.sales", "<response><posevent approve=\"0\"/></response>", 0},
        {"posevent.sale", "<response><posevent margin=\"5\"/></response>", XRPC_ERR_NO_URL},
        {"posevent.sales", "<response><posevent approve=\"zz\"/></response>", XRPC_ERR_NO_URL},
        {"posevent.sale", "<response><posevent approve=\"1\"><x/></posevent></response>",
         XRPC_ERR_NO_URL},
        {"posevent.income", "<response><posevent dummy=\"1\"/></response>", 0},
        {"posevent.income", "<response><posevent status=\"3\"/></response>", XRPC_ERR_STATUS},
        {"posevent.income", "<response><posevent fault=\"201\"/></response>", XRPC_ERR_FAULT},
    };
    for (const auto &c : cases) EXPECT_EQ(answer_status(c.method, c.doc), c.status) << c.doc;
  });
}

// A client reports, stops; the next resumes from the counters and synchronises without the sync
// flag; that one is killed while an income report is unanswered; the third reports the same
// totals: nothing lost, nothing counted twice.
TEST(Sales, RestartsResumeFromTheStoredCountersAlsoAfterAKillMidReport) {
  service svc;
  ASSERT_TRUE(svc.start("restart", R"({"rules": [
      {"match": {"module": "posevent", "method": "income"}, "skip": 3, "delay": 20}]})"));
  isolated([&] {
    ludnet3_instance *h = start_client(svc, {6, 0, 0, true});
    ASSERT_TRUE(ready());
    const sale_article three[3] = {{1, 100}, {1, 100}, {1, 100}};  // one report
    ASSERT_EQ(ludnet3_coin_throw(h, three, 3), 0);
    ASSERT_EQ(sale(h, 2, 1, 1, 300), 0);
    ASSERT_TRUE(wait_until([&] { return svc.total("coins/1") == "300" &&
                                        svc.total("payments/1") == "300"; }));
  });
  // The double writes its totals before its record: the record of both reports is waited for too.
  ASSERT_TRUE(wait_until([&] {
    bool income = false, sold = false;
    for (const auto &b : svc.posevent_bodies()) {
      income |= b.find("slot1=\"0000012c\"") != std::string::npos;
      sold |= b.find("payment1=\"0000012c\"") != std::string::npos;
    }
    return income && sold;
  }));
  const size_t first = svc.posevent_bodies().size();

  // The second client tells the test once its sale is counted: the kill comes after both that and
  // the income report on the wire, whichever of them comes first.
  int sold[2];
  ASSERT_EQ(pipe(sold), 0);
  const pid_t second = spawn([&] {
    close(sold[0]);
    ludnet3_instance *h = start_client(svc, {6, 0, 0, false});
    ASSERT_TRUE(ready());
    auto bodies = svc.posevent_bodies();
    ASSERT_EQ(bodies.size(), first + 1);
    EXPECT_EQ(bodies.back(),
              sync_body(" slot1=\"0000012c\" slot2=\"00000000\"",
                        " play=\"00000001\" coin=\"0000012c\" service=\"00000000\" article=\"0\"",
                        " article1=\"00000000\" article2=\"00000001\" article3=\"00000000\""
                        " payment1=\"0000012c\" payment2=\"00000000\"",
                        false));
    const sale_article two[2] = {{2, 50}, {2, 50}};
    ASSERT_EQ(ludnet3_coin_throw(h, two, 2), 0);
    ASSERT_EQ(sale(h, 1, 1, 2, 1), 0);
    ASSERT_EQ(write(sold[1], "s", 1), 1);
    std::this_thread::sleep_for(std::chrono::seconds(60));  // killed before
  });
  ASSERT_GT(second, 0);
  close(sold[1]);
  char mark = 0;
  const bool counted = read(sold[0], &mark, 1) == 1;  // end of file: the client failed first
  close(sold[0]);
  // Killed once its income report is on the wire (the answer is held back).
  const bool on_wire = counted && wait_until([&] {
    for (const auto &b : svc.posevent_bodies())
      if (b.find("slot2=\"00000064\"") != std::string::npos) return true;
    return false;
  });
  kill(second, SIGKILL);
  const int st = reap(second);
  ASSERT_TRUE(counted) << "the second client failed before its sale: " << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  ASSERT_TRUE(on_wire);

  isolated([&] {
    ludnet3_instance *h = start_client(svc, {6, 0, 0, false});
    ASSERT_TRUE(ready());
    EXPECT_EQ(svc.posevent_bodies().back(),
              sync_body(" slot1=\"0000012c\" slot2=\"00000064\"",
                        " play=\"00000002\" coin=\"0000012c\" service=\"00000001\" article=\"0\"",
                        " article1=\"00000001\" article2=\"00000001\" article3=\"00000000\""
                        " payment1=\"0000012c\" payment2=\"00000001\"",
                        false));
    EXPECT_EQ(svc.total("coins/1"), "300");
    EXPECT_EQ(svc.total("coins/2"), "100");
    EXPECT_EQ(svc.total("articles/1"), "1");
    EXPECT_EQ(svc.total("payments/2"), "1");
    ASSERT_EQ(coin(h, 1, 1), 0);
    EXPECT_TRUE(wait_until([&] { return svc.total("coins/1") == "301"; }));
  });
}

}  // namespace
