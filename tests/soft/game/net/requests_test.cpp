// The game's request modules against the online double on loopback: each sender and poller,
// what goes on the wire, the answers' rules and faults, the location thread, and the text
// conversions. The online client's state (status, instance, ids, maintenance flag) is set as its
// thread would set it; the client's calls, the RPC layer, the module library and the service are
// the real ones.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "core/main_loop.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "lud3lib/ludnet3.h"
#include "lud3mod/lud3mod.h"
#include "net/client_local.h"
#include "net/req_local.h"
#include "net/requests.h"
#include "platform/os/clock.h"
#include "tests/lud3lib/double_client.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace {

// The online client's state, set as its thread would: status 0 (connected), 12 (not connected), 11
// (maintenance) or 101 (not started); the instance, ids and developer flag the requests read.
void set_status(int status) {
  net_client &c = net_client_get();
  // Only 101 means that the client never started; 12 is a started client without a connection.
  c.started = status != 101;
  c.init_state = 1;
  // Maintenance counts as connected, which lets req_servmainte_get still ask while the other
  // requests are refused.
  c.connected = status == 0 || status == 11;
  // Written on each call, so going from 11 back to 0 or 12 also clears the flag.
  net_set_maintenance(status == 11);
}
// The instance decides which cabinet a request comes from, so switching it selects other answers
// from the scenario.
void set_instance(ludnet3_instance *inst) { net_client_get().instance = inst; }
void set_develop(int on) { net_client_get().develop_client = on; }
// These texts come back in the expected bodies: the software id as model, the machine id as id or
// gi.
void set_ids() {
  net_client &c = net_client_get();
  std::snprintf(c.software_id, sizeof c.software_id, "%s", "J42:J:A:A");
  std::snprintf(c.machine_id_string, sizeof c.machine_id_string, "%s", "0123456789ABCDEF0123");
}

// A program clock for the location thread: sleeps advance it, and the client connects once the
// thread has slept `connect_after` retry pauses (30 s each).
struct retry_clock {
  // Time in units of 100 ns, 10000 to the millisecond.
  int64_t ticks = 0;
  int64_t slept_ms = 0;
  int connect_after = 0;
};
// Shared by the two callbacks below; the test assigns a new value before each run, so no time
// carries over.
retry_clock g_retry;
int64_t retry_now(void *) { return g_retry.ticks; }
void retry_sleep(void *, uint32_t ms) {
  // Widened before the multiplication: a 30 s pause is 300,000,000 ticks, and a few of them would
  // no longer fit 32 bits.
  g_retry.ticks += int64_t(ms) * 10000;
  g_retry.slept_ms += ms;
  // With connect_after at 9 the status changes when the total reaches 270,000 ms, inside the ninth
  // pause, so the next try finds a connection.
  if (g_retry.slept_ms >= int64_t(g_retry.connect_after) * 30000) set_status(0);
}
const os_clock_source kRetryClock = {retry_now, retry_sleep, nullptr};

// The default comparison lets a test check connect, send and receive in one expectation.
struct timeout_triple {
  int connect, send, recv;
  bool operator==(const timeout_triple &) const = default;
};
// Atomic, so a test can read the values whichever thread made the call.
std::atomic<int> g_to_connect{0}, g_to_send{0}, g_to_recv{0};

}  // namespace

// The time-outs the requests set, seen on their way to the library.
extern "C" xrpc_context *xrpc_set_timeout_once(xrpc_context *ctx, int connect, int send, int recv) {
  using fn = xrpc_context *(*)(xrpc_context *, int, int, int);
  // RTLD_NEXT finds the next definition after this one in the load order, the library's own. A
  // plain call by name would come back here without end. The static keeps the result, so the
  // lookup is made once.
  static fn next = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "xrpc_set_timeout_once"));
  g_to_connect = connect, g_to_send = send, g_to_recv = recv;
  return next(ctx, connect, send, recv);
}

namespace {

// Each request overwrites the values, so a test must read them after its send and before another
// one.
timeout_triple last_timeouts() { return {g_to_connect.load(), g_to_send.load(), g_to_recv.load()}; }

using double_client::wait_until;

// Polls until the poller leaves 0.
int finish(const std::function<int()> &poll, int ms = 40000) {
  // Keeps the poller's last value. If the time runs out it is still 0, which no caller expects as
  // a result, so a hang shows up as a failed comparison.
  int r = 0;
  wait_until([&] { return (r = poll()) != 0; }, ms);
  return r;
}

using double_client::on_status;

// Card records of the user-data scenario: data of the first, statuses for the others.
std::string record_hex() {
  std::string hex;
  char b[3];
  for (int i = 0; i < 152; i++) {
    // Byte i is i * 5 + 1 modulo 256, so byte 51 wraps to 0. FourPlayersDataWithAStatusEach checks
    // the data with the same formula, so both must change together.
    std::snprintf(b, sizeof b, "%02x", (i * 5 + 1) & 0xff);
    hex += b;
  }
  return hex;
}

// The faults go to the second cabinet ("FAULTY"); the head gets clean answers.
std::string scenario() {
  // The raw string is closed and reopened around record_hex(). The rules match on srcid, so one
  // service can give the three cabinets different answers; "CABINET" is named by no rule and gets
  // the plain data. Card 3 is left out on purpose: the user-data test relies on it having no
  // record yet.
  return R"({
  "data": {
    "EventSchdl": {"events": [{"dc": 7, "rs": 3600}, {"dc": 8, "rs": 60}, {"dc": 9, "rs": 5}]},
    "ServMainte": {"mainte": 1},
    "PersoRank": {"grades": {"CARD000000000042": 3}},
    "numbering": {"first": 500},
    "userdata": {"records": {"CARD000000000001": {"hex": ")" + record_hex() + R"("},
                             "CARD000000000002": {"status": 109},
                             "CARD000000000004": {"status": 7}}}
  },
  "rules": [
    {"match": {"srcid": "FAULTY", "module": "LocaInfo"}, "times": -1, "element": {"status": 3}},
    {"match": {"srcid": "EDGES", "module": "LocaInfo"}, "times": -1, "element": {"attrs": {"miss": 1}}},
    {"match": {"srcid": "EDGES", "module": "PersoRank", "method": "general"}, "times": -1,
     "element": {"attrs": {"sc": 1, "pr": 13, "ud": 1}, "children": [
       {"name": "gnrl", "attrs": {"pr": 0, "sc": 10}}, {"name": "gnrl", "attrs": {"pr": 48, "sc": 11}},
       {"name": "gnrl", "attrs": {"pr": 50, "sc": 12}}, {"name": "other"},
       {"name": "lute", "attrs": {"sc": 100}},{"name": "lute", "attrs": {"sc": 101}},{"name": "lute", "attrs": {"sc": 102}},{"name": "lute", "attrs": {"sc": 103}},{"name": "lute", "attrs": {"sc": 104}},{"name": "lute", "attrs": {"sc": 105}},{"name": "lute", "attrs": {"sc": 106}},{"name": "lute", "attrs": {"sc": 107}},{"name": "lute", "attrs": {"sc": 108}},{"name": "lute", "attrs": {"sc": 109}},{"name": "lute", "attrs": {"sc": 110}},{"name": "lute", "attrs": {"sc": 111}},
       {"name": "majr", "attrs": {"sc": 200}},{"name": "majr", "attrs": {"sc": 201}},{"name": "majr", "attrs": {"sc": 202}},{"name": "majr", "attrs": {"sc": 203}},{"name": "majr", "attrs": {"sc": 204}},{"name": "majr", "attrs": {"sc": 205}},{"name": "majr", "attrs": {"sc": 206}},{"name": "majr", "attrs": {"sc": 207}},{"name": "majr", "attrs": {"sc": 208}},{"name": "majr", "attrs": {"sc": 209}},{"name": "majr", "attrs": {"sc": 210}},{"name": "majr", "attrs": {"sc": 211}},{"name": "majr", "attrs": {"sc": 212}},{"name": "majr", "attrs": {"sc": 213}},{"name": "majr", "attrs": {"sc": 214}},{"name": "majr", "attrs": {"sc": 215}},{"name": "majr", "attrs": {"sc": 216}},{"name": "majr", "attrs": {"sc": 217}},{"name": "majr", "attrs": {"sc": 218}},{"name": "majr", "attrs": {"sc": 219}}]}},
    {"match": {"srcid": "FAULTY", "module": "EventSchdl"}, "times": -1,
     "element": {"children": [{"name": "event", "attrs": {"dc": 1},
                               "children": [{"name": "deeper"}]}]}},
    {"match": {"srcid": "FAULTY", "module": "ServMainte"}, "times": -1, "drop": true},
    {"match": {"srcid": "FAULTY", "module": "PersoRank", "method": "general"}, "times": -1,
     "element": {"attrs": {"ec": "105"}}},
    {"match": {"srcid": "FAULTY", "module": "PersoRank", "method": "grade"}, "times": -1, "delay": 60},
    {"match": {"srcid": "FAULTY", "module": "numbering"}, "times": -1, "delay": 60},
    {"match": {"srcid": "FAULTY", "module": "StgTarget", "method": "get"}, "times": -1,
     "element": {"children": [
       {"name": "target", "attrs": {"rt": 1, "v1": 10, "nm": "\u3042", "ud": 0, "lc": "\u4e9c"}},
       {"name": "target", "attrs": {"miss": 1}},
       {"name": "target", "attrs": {"rt": 2, "v1": 99999999999, "dc": -5, "ud": 1, "lc": "x"}}]}}
  ]
})";
}

// One service and three client instances shared by all the Requests tests of a process. State in
// the service outlives a single test, so tests compare exchange counts with a value taken at their
// own start.
struct env {
  onlinesim_runner sim;
  // The head is created first, because the other two are made from it.
  ludnet3_instance *head = nullptr, *faulty = nullptr, *edges = nullptr;
  ludnet3_params params{}, fparams{}, eparams{};
  // Stays false when any step of the constructor fails, and SetUp then stops each test instead of
  // letting it run without a service.
  bool up = false;

  env() {
    if (!double_client::start(sim, "requests.json", scenario(), "requests.jsonl", {"--state", "requests_state.txt"}))
      return;
    EXPECT_EQ(ludnet3_numbering_add(), 0);
    EXPECT_EQ(ludnet3_userdata_add(), 0);
    // Registers the game's own modules; a second registration of the same one is refused, as the
    // next check shows.
    for (auto reg : {req_persorank_register, req_stgtarget_register, req_locainfo_register,
                     req_eventschdl_register, req_servmainte_register})
      EXPECT_EQ(reg(), 0);
    EXPECT_EQ(req_locainfo_register(), -1);  // once
    double_client::cabinet(params, "CABINET");
    head = ludnet3_new(nullptr, &params);
    fparams = params;
    // Differs from the head in srcid alone, the value the scenario's rules look at.
    fparams.srcid = "FAULTY";
    faulty = head ? ludnet3_new(head, &fparams) : nullptr;
    eparams = params;
    eparams.srcid = "EDGES";
    edges = head ? ludnet3_new(head, &eparams) : nullptr;
    // Covers a missing head too, since both pointers are then null.
    if (!faulty || !edges) return;
    up = double_client::bring_up(head);
  }
  static env &get() {
    // Built at the first use and kept for the process, because the library can be started once
    // only.
    static env e;
    return e;
  }
  std::string last_body() const {
    // The newest record is the last request the service saw. Read it after the poller has
    // finished, or it may still be the one before.
    auto r = sim.records();
    return r.empty() ? "" : onlinesim_runner::json_string(r.back(), "body");
  }
  size_t exchanges() const { return sim.records().size(); }
  std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> out;
    std::ifstream in("requests_state.txt");
    for (std::string line; std::getline(in, line);) {
      // Splits at the first space only, so a value may itself contain spaces. Lines without a
      // space are skipped, and a missing file gives an empty map.
      const size_t sp = line.find(' ');
      if (sp != std::string::npos) out[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return out;
  }
};

class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so e.head is not used when the
    // start failed.
    ASSERT_TRUE(e.up);
    set_ids();
    // Tests leave their own status, flag and instance behind, so each one starts again from a
    // connected head.
    set_status(0);
    set_develop(0);
    set_instance(e.head);
  }
  // Bound while the fixture is constructed, so the first test starts the service here, before
  // SetUp runs.
  env &e = env::get();
};

bool contains(const std::string &s, const std::string &piece) { return s.find(piece) != std::string::npos; }

// ---- the pattern ----

TEST_F(Requests, EventsAreStoredUpToMaxAndABusyMethodKeepsItsFirstResult) {
  // The -1 values would show an entry that was counted but never filled.
  event_entry ev[2] = {{-1, -1}, {-1, -1}};
  ASSERT_EQ(req_eventschdl_get(ev, 2), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{30, 20, 20}));
  EXPECT_EQ(req_eventschdl_get(ev, 2), -501);  // in flight: refused, the first goes on
  int count = -1;
  ASSERT_EQ(finish([&] { return req_eventschdl_get_poll(&count); }), 1);
  EXPECT_EQ(count, 2);  // three answered, two asked
  // The answer's order is kept: 7 and 8 are stored, and the third event, 9, is dropped for lack of
  // room.
  EXPECT_EQ(ev[0].dc, 7);
  EXPECT_EQ(ev[0].rs, 3600);
  EXPECT_EQ(ev[1].dc, 8);
  EXPECT_TRUE(contains(e.last_body(), "<EventSchdl method=\"get\"/>"));
  // Bad arguments queue nothing.
  EXPECT_EQ(req_eventschdl_get(ev, 0), -10);
  EXPECT_EQ(req_eventschdl_get(nullptr, 2), -10);
  // The refused calls above did not touch the finished exchange, whose result can still be polled.
  EXPECT_EQ(req_eventschdl_get_poll(&count), 1);
}

TEST_F(Requests, EveryRequestIsRefusedUnlessTheServiceIsReadyButMaintenanceMayAsk) {
  const size_t before = e.exchanges();
  set_status(12);
  event_entry ev[1];
  perso_rank_entry pr{};
  stage_target_entry te{};
  stage_target_row rows[3];
  static uint8_t buf[kNationalRankBytes];
  char recs[4 * 17] = {}, data[152] = {};
  // One sender and poller for each method that needs a full connection; the maintenance query is
  // tested apart below. The arguments are valid, so a -501 can only come from the client's state.
  const struct {
    const char *what;
    std::function<int()> send, poll;
  } cases[] = {
      {"locainfo", [] { return req_locainfo_regist(); }, [] { return req_locainfo_regist_poll(); }},
      {"events", [&] { return req_eventschdl_get(ev, 1); }, [] { return req_eventschdl_get_poll(nullptr); }},
      {"numbering", [&] { return req_numbering_assign(recs, 17, 1); }, [] { return req_numbering_assign_poll(); }},
      {"read", [&] { return req_userdata_read(data, 152, recs, 17, 1); }, [] { return req_userdata_read_poll(nullptr); }},
      {"write", [&] { return hbl3_usersdata_write_bg(data, 152, recs, 17, 1); }, [] { return req_userdata_write_poll(); }},
      {"regist", [&] { return req_persorank_regist(&pr); }, [] { return req_persorank_regist_poll(); }},
      {"grade", [] { return req_persorank_grade("CARD"); }, [] { return req_persorank_grade_poll(nullptr); }},
      {"general", [&] { return req_persorank_general(buf, 2, 13, 30); }, [] { return req_persorank_general_poll(); }},
      {"target get", [&] { return req_stgtarget_get(rows, 1, 0, 0, 0); }, [] { return req_stgtarget_get_poll(nullptr); }},
      {"target regist", [&] { return req_stgtarget_regist(&te, 0, 0); }, [] { return req_stgtarget_regist_poll(); }},
  };
  for (int status : {12, 11}) {
    set_status(status);
    for (const auto &c : cases) {
      EXPECT_EQ(c.send(), -501) << c.what << " at " << status;
      // The refusal is also stored as the method's result, so code that only polls learns of it
      // and does not wait forever.
      EXPECT_EQ(c.poll(), -501) << c.what;
    }
  }
  // The refusals happen before anything goes on the wire: the count has not moved.
  EXPECT_EQ(e.exchanges(), before);
  set_status(11);
  ASSERT_EQ(req_servmainte_get(), 0);
  int mainte = -1;
  EXPECT_EQ(finish([&] { return req_servmainte_get_poll(&mainte); }), 1);
  // The answer comes from ServMainte in the scenario's data.
  EXPECT_EQ(mainte, 1);
  EXPECT_TRUE(contains(e.last_body(), "<ServMainte method=\"get\"/>"));
  EXPECT_EQ(last_timeouts(), (timeout_triple{30, 20, 20}));
  // Without a connection even the maintenance query is refused.
  set_status(12);
  EXPECT_EQ(req_servmainte_get(), -501);
}

TEST_F(Requests, FaultsOfTheAnswerReachThePoller) {
  set_instance(e.faulty);
  ASSERT_EQ(req_locainfo_regist(), 0);
  EXPECT_EQ(finish(req_locainfo_regist_poll), XRPC_ERR_STATUS);  // a status on the module element
  event_entry ev[4];
  int count = -1;
  ASSERT_EQ(req_eventschdl_get(ev, 4), 0);
  EXPECT_EQ(finish([&] { return req_eventschdl_get_poll(&count); }), XRPC_ERR_NO_URL);  // too deep
  EXPECT_EQ(count, 1);  // what was stored before
  ASSERT_EQ(req_servmainte_get(), 0);
  int mainte = -1;
  // A lost connection gives a transport code below -1, and the caller's variable keeps its value.
  EXPECT_LT(finish([&] { return req_servmainte_get_poll(&mainte); }), -1);  // dropped
  EXPECT_EQ(mainte, -1);
  static uint8_t buf[kNationalRankBytes];
  // The fill shows whether a failed answer wrote anything into the caller's buffer.
  std::memset(buf, 0xee, sizeof buf);
  ASSERT_EQ(req_persorank_general(buf, 2, 13, 30), 0);
  // The ec attribute of the answer is handed on with its sign turned: 105 becomes -105.
  EXPECT_EQ(finish(req_persorank_general_poll), -105);
  EXPECT_EQ(buf[8], 0xee);  // no row
  EXPECT_EQ(buf[0], 0xee);  // no counts
}

TEST_F(Requests, TheRpcLayerRefusingAPacketIsReportedByThePoller) {
  // No RPC context to take the packet (the client itself is connected).
  const req_rpc_hooks none{nullptr, nullptr, nullptr};
  // Null hooks leave the requests without a context, while the client's state still allows the
  // send.
  req_set_rpc_hooks(&none);
  static uint8_t buf[kNationalRankBytes];
  char recs[17] = {}, data[152] = {};
  std::memcpy(recs, "CARD000000000001", 16);
  EXPECT_EQ(req_locainfo_regist(), -10);
  // The senders all return -10 here, but the pollers keep codes of their own: -1 for location and
  // numbering, -100 for the ranking methods and -10 for the user-data write. A caller must not
  // expect one common value.
  EXPECT_EQ(req_locainfo_regist_poll(), -1);
  EXPECT_EQ(req_persorank_grade("CARD000000000001"), -10);
  EXPECT_EQ(req_persorank_grade_poll(nullptr), -100);
  EXPECT_EQ(req_persorank_general(buf, 2, 13, 30), -10);
  EXPECT_EQ(req_persorank_general_poll(), -100);
  EXPECT_EQ(hbl3_usersdata_write_bg(data, 152, recs, 17, 1), -10);
  EXPECT_EQ(req_userdata_write_poll(), -10);
  EXPECT_EQ(req_numbering_assign(recs, 17, 1), -10);
  EXPECT_EQ(req_numbering_assign_poll(), -1);
  // The hooks are global, so the real ones must be back before the next test sends.
  req_set_rpc_hooks(nullptr);
}

TEST_F(Requests, TimeOutsEndASilentExchange) {
  set_instance(e.faulty);
  // The scenario holds this answer back for 60 s, well past the 10 s receive limit.
  ASSERT_EQ(req_persorank_grade("CARD000000000042"), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{15, 10, 10}));
  // Waits up to 60 s instead of the default 40, to leave room for the time-outs.
  const int single = finish([] { return req_persorank_grade_poll(nullptr); }, 60000);
  EXPECT_LT(single, -1);
  EXPECT_NE(single, 0);
  char recs[2 * 17] = {};
  ASSERT_EQ(req_numbering_assign(recs, 17, 2), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{20, 10, 10}));
  EXPECT_EQ(finish(req_numbering_assign_poll, 60000), single);  // the same transport code
}

// ---- the methods ----

TEST_F(Requests, LocationRegistrationCarriesTheShopNameInEucJp) {
  uint8_t *opt = cfg_get_game_options();
  const uint8_t name[] = {0x82, 0xA0, 0x87, 0x40, 0x88, 0x9F, 'A', 0xB1, 0};  // あ①亜Aｱ
  // The copy includes the terminating zero, so an older, longer name cannot show through.
  std::memcpy(opt + kOptShopName, name, sizeof name);
  // The setting goes out as pf, and the area worked out from it as ar: 13 belongs to area 2.
  opt[kOptSettingArea] = 13;
  opt[kOptShowShopName] = 1;
  ASSERT_EQ(req_locainfo_regist(), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{30, 20, 20}));
  EXPECT_EQ(finish(req_locainfo_regist_poll), 1);
  // The literal is split before the A because a hex escape takes every hex digit that follows, and
  // \xA1A would be one number.
  EXPECT_TRUE(contains(e.last_body(), "<LocaInfo method=\"regist\" lc=\"\xA4\xA2\xAD\xA1\xB0\xA1" "A\x8E\xB1\" "
                                      "id=\"0123456789ABCDEF0123\" pf=\"13\" ar=\"2\" ud=\"0\"/>"))
      << e.last_body();
  // The service keeps the name as hex, which shows that the EUC bytes arrived unchanged.
  EXPECT_EQ(e.state()["LocaInfo/CABINET/lc"], "a4a2ada1b0a1418eb1");
  // A name that does not convert goes out empty; a hidden name sets ud.
  const uint8_t bad[] = {0x82, 0x20, 0};
  // 0x20 cannot follow the lead byte 0x82, so the conversion fails. The registration is still
  // sent.
  std::memcpy(opt + kOptShopName, bad, sizeof bad);
  opt[kOptShowShopName] = 0;
  ASSERT_EQ(req_locainfo_regist(), 0);
  EXPECT_EQ(finish(req_locainfo_regist_poll), 1);
  EXPECT_TRUE(contains(e.last_body(), "lc=\"\" id=\"0123456789ABCDEF0123\" pf=\"13\" ar=\"2\" ud=\"1\""));
  // Markup characters of a name are escaped.
  std::memcpy(opt + kOptShopName, "A&\"<>", 6);
  ASSERT_EQ(req_locainfo_regist(), 0);
  EXPECT_EQ(finish(req_locainfo_regist_poll), 1);
  EXPECT_TRUE(contains(e.last_body(), "lc=\"A&amp;&quot;&lt;&gt;\" id="));
  // Escaping exists on the wire only: the service ends up with the five raw characters.
  EXPECT_EQ(e.state()["LocaInfo/CABINET/lc"], "4126223c3e");
}

TEST_F(Requests, MaintenanceCheckSetsAndClearsTheFlag) {
  net_set_maintenance(0);
  // Puts the check at its start, so the first call sends and the following ones poll.
  req_servmainte_set_check_state(0);
  // At least 1 ms for each of 20000 steps bounds the wait to about 20 s or a little more.
  int r = 0, steps = 0;
  while ((r = req_servmainte_check()) == 0 && steps++ < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(net_get_maintenance(), 1);
  // An exchange that fails clears it.
  set_instance(e.faulty);
  while ((r = req_servmainte_check()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The result is 1 for a failed exchange as well as for an answered one, so it only says that the
  // check is over; the flag carries the outcome.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(net_get_maintenance(), 0);
  set_status(12);
  EXPECT_EQ(req_servmainte_check(), -1);  // the send failed; the check stays at its start
  // A state the check does not know ends in -1, even for a caller that never sent anything.
  req_servmainte_set_check_state(9);
  EXPECT_EQ(req_servmainte_check(), -1);
}

TEST_F(Requests, CardNumbersForEveryCardOfOneExchange) {
  char recs[3 * 20];
  // The fill has no zero bytes, so the string length of 16 checked below proves that each number
  // was terminated by the call. The stride of 20 also shows that the record size is respected.
  std::memset(recs, '#', sizeof recs);
  ASSERT_EQ(req_numbering_assign(recs, 20, 3), 0);
  EXPECT_EQ(req_numbering_assign(recs, 20, 3), -501);
  ASSERT_EQ(finish(req_numbering_assign_poll), 1);
  // Only the first 15 characters are compared as a serial number; the sixteenth does not count up
  // with them.
  const long first = std::atol(std::string(recs, 15).c_str());
  // A lower bound, because the scenario gives only the starting number.
  EXPECT_GE(first, 500);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(std::strlen(recs + i * 20), 16u) << i;
    EXPECT_EQ(std::atol(std::string(recs + i * 20, 15).c_str()), first + i) << i;  // one each
  }
  const std::string body = e.last_body();
  EXPECT_TRUE(contains(body, "<numbering method=\"assign\" label=\"cardv1\" model=\"J42:J:A:A\" format=\"card16m10\"/>"));
  // A 16-byte record has no room for the terminator, and a count must be from 1 to 4.
  for (auto [size, count] : {std::pair{16, 1}, {17, 5}, {17, 0}, {17, -1}})
    EXPECT_EQ(req_numbering_assign(recs, size, count), -10) << size << " " << count;
  EXPECT_EQ(req_numbering_assign(nullptr, 17, 1), -10);
  EXPECT_EQ(req_numbering_assign_poll(), 1);  // the refusals left the last result
}

TEST_F(Requests, FourPlayersDataWithAStatusEach) {
  char cards[4 * 17] = {};
  // Each slot is 17 bytes and was zeroed, so the 16 copied characters stay terminated.
  for (int i = 0; i < 4; i++) std::memcpy(cards + i * 17, ("CARD00000000000" + std::to_string(i + 1)).c_str(), 16);
  static uint8_t data[4 * 152];
  std::memset(data, 0, sizeof data);
  ASSERT_EQ(req_userdata_read(data, 152, cards, 17, 4), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{30, 30, 30}));
  EXPECT_EQ(hbl3_usersdata_write_bg(data, 152, cards, 17, 4), -501);  // one busy word for both
  int codes[4] = {9, 9, 9, 9};
  // One overall result for the whole call, with the single cards' results in codes.
  const int r = finish([&] { return req_userdata_read_poll(codes); });
  EXPECT_LT(r, 0);  // the second card's error, the first in card order
  EXPECT_EQ(codes[0], 0);
  // The scenario's status 109 is passed on as it is; card 3 has no record and gives 110, and the
  // other status, 7, becomes -1000.
  EXPECT_EQ(codes[1], 109);
  EXPECT_EQ(codes[2], 110);
  EXPECT_EQ(codes[3], -1000);
  // The first card's data is complete although the call as a whole reports an error.
  for (int i = 0; i < 152; i++) ASSERT_EQ(data[i], uint8_t((i * 5 + 1) & 0xff)) << i;
  // Each card has a request of its own, and the last one on the wire is for the fourth card.
  EXPECT_TRUE(contains(e.last_body(), "<userdata method=\"read\" card=\"CARD000000000004\" model=\"J42:J:A:A\"/>"));
  // Written and read back.
  for (int i = 0; i < 152; i++) data[152 + i] = uint8_t(i);
  // Writes to card 3, which had no record in the read above, so this also covers creating one.
  ASSERT_EQ(hbl3_usersdata_write_bg(data + 152, 152, cards + 2 * 17, 17, 1), 0);
  ASSERT_EQ(finish(req_userdata_write_poll), 1);
  // Cleared first, or the old content could hide a read that stores nothing.
  std::memset(data, 0, 152);
  ASSERT_EQ(req_userdata_read(data, 152, cards + 2 * 17, 17, 1), 0);
  ASSERT_EQ(finish([&] { return req_userdata_read_poll(codes); }), 1);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(data[151], 151);
  for (int count : {0, 5}) EXPECT_EQ(req_userdata_read(data, 152, cards, 17, count), -10);
  EXPECT_EQ(req_userdata_read(data, 152, nullptr, 17, 1), -10);
  EXPECT_EQ(hbl3_usersdata_write_bg(nullptr, 152, cards, 17, 1), -10);
}

perso_rank_entry rank_entry(const char *card, int32_t score) {
  perso_rank_entry r{};
  // Two double-byte characters and eight letters fill exactly 12 bytes, so the sender must stop at
  // the field's size and not look for a terminator.
  std::memcpy(r.nm, "\x82\xa0\x82\xa2PLAYER12", 12);  // not terminated: all 12 bytes count
  r.sc = score;
  r.de = 2, r.ed = 3, r.cb = 400;
  r.kp = 5, r.kt = 6, r.kh = 7, r.kv = 8, r.ct = 900;
  std::memcpy(r.ci, card, 16);
  return r;
}

TEST_F(Requests, PersonalRankingRegistGradeAndTheNationalList) {
  // The cabinet's location first, so the double knows its prefecture.
  uint8_t *opt = cfg_get_game_options();
  std::memcpy(opt + kOptShopName, "SHOP", 5);
  opt[kOptSettingArea] = 13;
  opt[kOptShowShopName] = 1;
  ASSERT_EQ(req_locainfo_regist(), 0);
  ASSERT_EQ(finish(req_locainfo_regist_poll), 1);

  // The second entry has the higher score, so the list must come back in score order and not in
  // the order of registration.
  const perso_rank_entry a = rank_entry("CARD000000000042", 5000), b = rank_entry("CARD000000000043", 7000);
  ASSERT_EQ(req_persorank_regist(&a), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{20, 15, 15}));
  ASSERT_EQ(finish(req_persorank_regist_poll), 1);
  EXPECT_TRUE(contains(e.last_body(), "<PersoRank method=\"regist\" nm=\"\xA4\xA2\xA4\xA4PLAYER12\" sc=\"5000\" "
                                      "de=\"2\" ed=\"3\" cb=\"400\" kp=\"5\" kt=\"6\" kh=\"7\" kv=\"8\" "
                                      "gi=\"0123456789ABCDEF0123\" ct=\"900\" ci=\"CARD000000000042\"/>"))
      << e.last_body();
  ASSERT_EQ(req_persorank_regist(&b), 0);
  ASSERT_EQ(finish(req_persorank_regist_poll), 1);

  int grade = -5;
  ASSERT_EQ(req_persorank_grade("CARD000000000042"), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{15, 10, 10}));
  ASSERT_EQ(finish([&] { return req_persorank_grade_poll(&grade); }), 1);
  EXPECT_EQ(grade, 3);
  EXPECT_TRUE(contains(e.last_body(), "<PersoRank method=\"grade\" ci=\"CARD000000000042\"/>"));
  const size_t before = e.exchanges();
  // An empty card id is accepted by the sender but never sent; the -1 shows up only when polled.
  EXPECT_EQ(req_persorank_grade(""), 0);
  EXPECT_EQ(req_persorank_grade_poll(&grade), -1);
  EXPECT_EQ(e.exchanges(), before);

  static uint8_t buf[kNationalRankBytes];
  std::memset(buf, 0xee, sizeof buf);
  // The last argument, nr, limits the majr rows: two scores are registered but only one may come
  // back.
  ASSERT_EQ(req_persorank_general(buf, 2, 13, 1), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{15, 10, 10}));
  ASSERT_EQ(finish(req_persorank_general_poll), 1);
  EXPECT_TRUE(contains(e.last_body(), "<PersoRank method=\"general\" ar=\"2\" pr=\"13\" nr=\"1\"/>"));
  int32_t lute, majr;
  // The buffer starts with two 32-bit counts, lute then majr, and the rows follow from byte 8.
  // Copying them out avoids any assumption about the byte array's alignment.
  std::memcpy(&lute, buf, 4);
  std::memcpy(&majr, buf + 4, 4);
  EXPECT_EQ(lute, 2);
  EXPECT_EQ(majr, 1);  // nr
  national_rank_row row[kNationalRankRows];
  std::memcpy(row, buf + 8, sizeof row);
  // Row 0 holds the overall best, rows 1 to 7 one entry for each area, the lute rows start at 8
  // and the majr rows at 18.
  EXPECT_EQ(row[0].score, 7000);
  EXPECT_STREQ(row[0].name, "");  // twelve bytes do not fit the row's eleven
  EXPECT_EQ(row[0].flag, 13);
  EXPECT_STREQ(row[0].location, "SHOP");
  EXPECT_EQ(row[2].score, 7000);  // "gnrl" of prefecture 13 at area 2
  EXPECT_EQ(row[1].score, int32_t(0xeeeeeeee));  // no "gnrl" for area 1
  EXPECT_EQ(row[8].score, 7000);
  EXPECT_EQ(row[9].score, 5000);
  EXPECT_EQ(row[18].score, 7000);
  // Still the fill: rows beyond the count are not cleared, so a reader has to go by the counts.
  EXPECT_EQ(row[19].score, int32_t(0xeeeeeeee));
}

TEST_F(Requests, StageTargetsRegisteredAndAnswered) {
  stage_target_entry t{};
  t.st = 4, t.rt = 1, t.v1 = 1200, t.v2 = 2, t.v3 = 3, t.v4 = 4, t.sk = 6;
  // Split because A and B are hex digits and would be read into the escape. Two bytes, two letters
  // and the terminator make five.
  std::memcpy(t.name, "\x88\x9f" "AB", 5);
  ASSERT_EQ(req_stgtarget_regist(&t, 123456, 77), 0);
  EXPECT_EQ(last_timeouts(), (timeout_triple{30, 20, 20}));
  ASSERT_EQ(finish(req_stgtarget_regist_poll), 1);
  EXPECT_TRUE(contains(e.last_body(), "<StgTarget method=\"regist\" st=\"4\" rt=\"1\" v1=\"1200\" v2=\"2\" v3=\"3\" "
                                      "v4=\"4\" nm=\"\xB0\xA1" "AB\" sk=\"6\" gi=\"0123456789ABCDEF0123\" dc=\"123456\"/>"))
      << e.last_body();
  // With the developer flag on, the next request carries v4 as 1 although the entry holds 4.
  set_develop(1);
  ASSERT_EQ(req_stgtarget_regist(&t, 1, 0), 0);
  EXPECT_EQ(req_stgtarget_get(nullptr, 4, 1, 6, 0), -501);  // one busy word for both methods
  ASSERT_EQ(finish(req_stgtarget_regist_poll), 1);
  EXPECT_TRUE(contains(e.last_body(), " v4=\"1\" "));

  stage_target_row rows[3];
  std::memset(rows, 0, sizeof rows);
  // A marker in the second row, to show that the stage number is not written to each row.
  rows[1].st = 55;
  int count = -1;
  ASSERT_EQ(req_stgtarget_get(rows, 4, 1, 6, 0), 0);
  ASSERT_EQ(finish([&] { return req_stgtarget_get_poll(&count); }), 1);
  EXPECT_TRUE(contains(e.last_body(), "<StgTarget method=\"get\" st=\"4\" rt=\"1\" sk=\"6\" up=\"0\"/>"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rows[0].st, 4);
  EXPECT_EQ(rows[0].sk, 6);
  EXPECT_EQ(rows[0].v1, 1200);
  EXPECT_EQ(rows[0].v4, 1);
  EXPECT_EQ(rows[0].dc, 1);
  EXPECT_EQ(rows[0].pf, 13);
  // The name went out in EUC-JP and is back in Shift-JIS.
  EXPECT_STREQ(rows[0].name, "\x88\x9f" "AB");
  EXPECT_EQ(rows[1].st, 55);  // only row 0 gets st and sk

  // Three targets of which one is missed; numbers saturate; "ud" hides the location.
  set_instance(e.faulty);
  std::memset(rows, 0, sizeof rows);
  ASSERT_EQ(req_stgtarget_get(rows, 9, 0, 0, 0), 0);
  ASSERT_EQ(finish([&] { return req_stgtarget_get_poll(&count); }), 1);
  // The missed target leaves no gap: the third one answered is stored in row 1.
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(rows[0].name, "\x82\xa0");
  EXPECT_STREQ(rows[0].location, "\x88\x9f");
  EXPECT_EQ(rows[0].no_location, 0);
  // 99999999999 does not fit 32 bits and stops at the largest value instead of wrapping.
  EXPECT_EQ(rows[1].v1, INT32_MAX);
  EXPECT_EQ(rows[1].dc, -5);
  EXPECT_EQ(rows[1].no_location, 1);
  // The answer did carry a location, "x", but ud makes the reader leave it out.
  EXPECT_STREQ(rows[1].location, "");
}

TEST_F(Requests, NationalListKeepsItsRowsInTheirPlaces) {
  set_instance(e.edges);
  ASSERT_EQ(req_locainfo_regist(), 0);
  EXPECT_EQ(finish(req_locainfo_regist_poll), 1);  // "miss" is not an error
  static uint8_t buf[kNationalRankBytes];
  // The two values reach the two limits on majr rows: with 30 the buffer's end decides, with 5 the
  // request does.
  for (int nr : {30, 5}) {
    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(req_persorank_general(buf, 2, 13, nr), 0);
    ASSERT_EQ(finish(req_persorank_general_poll), 1);
    int32_t lute, majr;
    std::memcpy(&lute, buf, 4);
    std::memcpy(&majr, buf + 4, 4);
    // Twelve lute elements are answered, but only ten rows lie between 8 and 17.
    EXPECT_EQ(lute, 10);
    // Rows 18 to 32 make room for 15 of the 20 answered; a sixteenth would be written past the
    // buffer.
    EXPECT_EQ(majr, nr == 30 ? 15 : 5);  // the buffer ends at row 32
    national_rank_row row[kNationalRankRows];
    std::memcpy(row, buf + 8, sizeof row);
    EXPECT_EQ(row[0].score, 1);
    EXPECT_EQ(row[0].flag, 13);
    EXPECT_EQ(row[0].ud, 1);
    EXPECT_EQ(row[7].score, 11);  // prefecture 48, area 7; codes 0 and 50 have no area
    // Codes 0 and 50 would land here if a row were stored without a valid area.
    for (int a = 1; a <= 6; a++) EXPECT_EQ(row[a].score, 0) << a;
    for (int i = 0; i < 10; i++) EXPECT_EQ(row[8 + i].score, 100 + i) << i;
    // Rows past the majr count must still hold the zeros of the fill.
    for (int i = 0; i < 15; i++) EXPECT_EQ(row[18 + i].score, i < majr ? 200 + i : 0) << i;
  }
}

// ---- the location thread ----

TEST_F(Requests, LocationThreadRetriesTenTimesOnTheProgramClock) {
  const size_t before = e.exchanges();
  // The values sit on both sides of the limit. Connecting in the ninth pause lets the tenth try
  // succeed. For 10 the clock would need ten pauses, but no pause follows the last try, so the
  // connection never comes.
  for (int connect_after : {9, 10}) {
    set_status(12);
    g_retry = retry_clock{0, 0, connect_after};
    // The thread's pauses go to the injected clock, so 270 s of retries pass without real waiting.
    os_clock_inject(&kRetryClock);
    EXPECT_EQ(req_locainfo_run(1), connect_after < 10 ? 1 : 0) << connect_after;
    // Taken out before anything else sleeps or reads the time through it.
    os_clock_inject(nullptr);
    // Counts the refused tries: nine before the successful one, or all ten.
    EXPECT_EQ(req_locainfo_get_progress().tries, connect_after) << connect_after;
    EXPECT_EQ(g_retry.slept_ms, int64_t(connect_after < 10 ? connect_after : 9) * 30000);
    // The same number for both rounds: the first sends the one registration, and the second adds
    // nothing.
    EXPECT_EQ(e.exchanges(), before + 1);
  }
  set_status(0);
  EXPECT_EQ(req_locainfo_run(0), 0);  // switched off: nothing sent
  EXPECT_EQ(e.exchanges(), before + 1);
}

// The exit request stays set for the rest of the process: this case runs alone in a process of
// its own (ctest's net_requests_exit_test).
TEST(RequestsThread, ExitEndsTheRetrySleepAtOnce) {
  if (!std::getenv("HB_TEST_REQUESTS_EXIT")) GTEST_SKIP() << "runs as net_requests_exit_test";
  set_ids();
  set_status(12);  // every send refused: the thread sleeps 30 s between tries
  // The location thread works only with the network option on.
  cfg_get_network_options()[0] = 1;
  ASSERT_EQ(req_locainfo_start_thread(), 0);
  // One refused try means that the thread is about to start its long pause.
  ASSERT_TRUE(wait_until([] { return req_locainfo_get_progress().tries == 1; }, 5000));
  // Gives the thread time to be really asleep, so the exit request has to wake it and is not just
  // seen before the pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto t0 = std::chrono::steady_clock::now();
  sys_request_exit();
  EXPECT_TRUE(wait_until([] { return req_locainfo_get_progress().finished == 1; }, 5000));
  // Far below the 30 s pause, so the sleep was cut short and did not run out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // Waking must end the loop, not lead straight to another try.
  EXPECT_EQ(req_locainfo_get_progress().tries, 1);
  EXPECT_EQ(req_locainfo_get_progress().registered, 0);
  // Waits until the threads are done, so that the join after it has only finished ones to collect.
  EXPECT_EQ(thread_wait_all(), 0);
  thread_join_all_done();
}

// ---- texts and tables ----

TEST(RequestTexts, ConversionsBothWays) {
  // Each pair is converted in both directions. The single byte 0xb1 becomes two bytes in EUC, 0x8e
  // 0xb1, so a text can grow in conversion.
  const struct {
    const char *sjis, *euc;
  } pairs[] = {
      {"\x82\xa0", "\xa4\xa2"}, {"\x87\x40", "\xad\xa1"}, {"\x88\x9f", "\xb0\xa1"}, {"\xe0\x40", "\xdf\xa1"},
      {"A", "A"},               {"\xb1", "\x8e\xb1"},     {"\x81\x80", "\xa1\xe0"}, {"", ""},
  };
  for (const auto &p : pairs) {
    char out[34];
    EXPECT_EQ(sjis_to_euc(out, 34, p.sjis), 0) << p.euc;
    EXPECT_STREQ(out, p.euc);
    EXPECT_EQ(euc_to_sjis(out, 34, p.euc), 0) << p.sjis;
    EXPECT_STREQ(out, p.sjis);
  }
  const struct {
    bool to_euc;
    const char *src;
    int size;
  } bad[] = {
      {true, "\x82", 34},        // a lead byte without its pair
      {true, "\x82\x20", 34},    // an invalid trail
      {true, "\x80\x40", 34},
      {false, "\xa4", 34},
      {false, "\x8e\x41", 34},
      {false, "\xa4\x20", 34},
      {true, "AB", 2},           // no room for the terminator
  };
  for (const auto &b : bad) {
    // The old text must be gone after a failure, so a caller that ignores the result sends an
    // empty text and not a stale one.
    char out[40] = "junk";
    EXPECT_EQ(b.to_euc ? sjis_to_euc(out, b.size > 40 ? 40 : b.size, b.src) : euc_to_sjis(out, b.size, b.src), -1);
    EXPECT_STREQ(out, "");
  }
  EXPECT_EQ(sjis_to_euc(nullptr, 0, "A"), -1);
  char big[600];
  // The size itself is refused, as the buffer really has 600 bytes and the text needs two.
  EXPECT_EQ(sjis_to_euc(big, 600, "A"), -1);
  // 34 characters fill the buffer and leave no room for the terminator; 35 do not fit at all.
  for (int n : {34, 35}) {
    const std::string s(size_t(n), 'x');
    char out[34];
    EXPECT_EQ(sjis_to_euc(out, 34, s.c_str()), -1) << n;
    EXPECT_EQ(euc_to_sjis(out, 34, s.c_str()), -1) << n;
    EXPECT_EQ(out[0], 0);
  }
  // Every valid double-byte Shift-JIS character comes back.
  for (int c1 = 0x81; c1 <= 0xef; c1++) {
    // Values from 0xa0 to 0xdf are not lead bytes; half-width katakana are among them.
    if (c1 > 0x9f && c1 < 0xe0) continue;
    for (int c2 = 0x40; c2 <= 0xfc; c2++) {
      // 0x7f is a gap in the range of trail bytes. This leaves 47 lead bytes with 188 trails each,
      // 8836 characters in all.
      if (c2 == 0x7f) continue;
      const char s[3] = {char(c1), char(c2), 0};
      char euc[4], back[4];
      ASSERT_EQ(sjis_to_euc(euc, 4, s), 0);
      ASSERT_EQ(euc_to_sjis(back, 4, euc), 0);
      ASSERT_STREQ(back, s) << c1 << " " << c2;
    }
  }
}

TEST(RequestTexts, BoundedCopy) {
  char out[4] = "zzz";
  EXPECT_EQ(text_append_bounded(out, "ab", 4), 2);
  EXPECT_STREQ(out, "ab");
  // Returns the length of the source, not of what was stored, so a result of 4 or more tells the
  // caller that the text was cut. The old content is replaced, not added to.
  EXPECT_EQ(text_append_bounded(out, "abcdef", 4), 6);
  EXPECT_STREQ(out, "abc");
  // With size 0 nothing is written, not even a terminator, but the length is still returned.
  EXPECT_EQ(text_append_bounded(out, "x", 0), 1);
  EXPECT_STREQ(out, "abc");
}

TEST(RequestTexts, Prefectures) {
  char euc[16];
  // The codes are the first and last of the areas, where a wrong bound would show: 7 is still area
  // 1 and 8 is area 2. Codes outside 1 to 49 give area 0 and share one name.
  const struct {
    int code, area;
    const char *euc_name;
  } cases[] = {
      {0, 0, "\xcc\xa4\xc0\xdf\xc4\xea"},  // not set
      {50, 0, "\xcc\xa4\xc0\xdf\xc4\xea"},
      {-3, 0, "\xcc\xa4\xc0\xdf\xc4\xea"},
      {1, 1, "\xcb\xcc\xb3\xa4\xc6\xbb"},
      {7, 1, nullptr}, {8, 2, nullptr}, {13, 2, "\xc5\xec\xb5\xfe"}, {14, 2, nullptr}, {15, 3, nullptr},
      {24, 3, nullptr}, {25, 4, nullptr}, {30, 4, nullptr}, {31, 5, nullptr}, {39, 5, nullptr},
      {40, 6, nullptr}, {47, 6, nullptr}, {48, 7, "\xb9\xe1\xb9\xc1"}, {49, 7, nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(net_get_prefecture_area(c.code), c.area) << c.code;
    // Cases without a name check the area only.
    if (!c.euc_name) continue;
    // The table's names are Shift-JIS and the expected ones EUC-JP, so they are converted before
    // the comparison.
    ASSERT_EQ(sjis_to_euc(euc, 16, net_get_prefecture_name(c.code)), 0);
    EXPECT_STREQ(euc, c.euc_name) << c.code;
  }
}

}  // namespace
