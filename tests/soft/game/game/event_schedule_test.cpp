// The attract's event schedule against the online double on loopback, on an injected clock: the
// hourly query without an event, a running event that holds the queries until it ends, eight
// events of which only the first counts, and a remaining time of 0 that is no event.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "game/attract.h"
#include "game/game_flow.h"
#include "lud3lib/ludnet3.h"
#include "lud3mod/lud3mod.h"
#include "net/banner.h"
#include "net/client_local.h"
#include "net/requests.h"
#include "tests/lud3lib/double_client.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace {
// Unix seconds that the injected clock returns. Time stands still unless a test adds to it, so the
// limits below can be hit to the second.
std::atomic<uint32_t> g_now{1700000000u};
uint32_t now() { return g_now.load(); }
using double_client::on_status;
using double_client::wait_until;

// Event i carries dc i + 3 and rs `rs` + i, so no two are alike and a test can tell which one was
// taken: events(8, 600) gives dc 3 to 10 and rs 600 to 607.
std::string events(int n, int rs) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::string(i ? "," : "") + "{\"name\": \"event\", \"attrs\": {\"dc\": " + std::to_string(i + 3) +
         ", \"rs\": " + std::to_string(rs + i) + "}}";
  return s;
}

// Each cabinet id gets its own answer.
std::string scenario() {
  return R"({
  "data": {"EventSchdl": {"events": []}},
  "rules": [
    {"match": {"srcid": "EVENT", "module": "EventSchdl"}, "times": -1, "element": {"children": [)" +
         events(1, 1800) + R"(]}},
    {"match": {"srcid": "EIGHT", "module": "EventSchdl"}, "times": -1, "element": {"children": [)" +
         events(8, 600) + R"(]}},
    {"match": {"srcid": "ZERO", "module": "EventSchdl"}, "times": -1, "element": {"children": [)" +
         events(1, 0) + R"(]}}
  ]
})";
}

// One simulator and four cabinets serve all the tests here. `up` stays false on an early return
// from the constructor, and SetUp then fails the test at its first assertion.
struct env {
  onlinesim_runner sim;
  ludnet3_instance *head = nullptr, *event = nullptr, *eight = nullptr, *zero = nullptr;
  ludnet3_params params[4]{};
  bool up = false;
  env() {
    if (!double_client::start(sim, "schedule.json", scenario(), "schedule.jsonl")) return;
    EXPECT_EQ(req_eventschdl_register(), 0);
    // Same order as `out` below. CABINET matches no rule of the scenario, so it gets the default
    // answer with its empty event list.
    const char *ids[4] = {"CABINET", "EVENT", "EIGHT", "ZERO"};
    ludnet3_instance **out[4] = {&head, &event, &eight, &zero};
    for (int i = 0; i < 4; ++i) {
      double_client::cabinet(params[i], ids[i]);
      *out[i] = ludnet3_new(i ? head : nullptr, &params[i]);
      if (!*out[i]) return;
    }
    up = double_client::bring_up(head);
  }
  static env &get() {
    static env e;
    return e;
  }
  // Counts since the simulator started, earlier tests included, so a test compares against a
  // number it took itself.
  size_t exchanges() const { return sim.records().size(); }
};

class EventSchedule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e.up);
    net_client &c = net_client_get();
    c.started = true;
    c.init_state = 1;
    c.connected = true;
    net_set_maintenance(0);
    std::snprintf(c.software_id, sizeof c.software_id, "%s", "J42:J:A:A");
    std::snprintf(c.machine_id_string, sizeof c.machine_id_string, "%s", "0123456789ABCDEF0123");
    clock_inject_now(now);
    g_now = 1700000000u;
    game_reset_event_schedule();
  }
  void TearDown() override { clock_inject_now(nullptr); }
  void use(ludnet3_instance *inst) { net_client_get().instance = inst; }
  // One visit of the query state until it lets the cycle go on; the frames it waited.
  int visit() {
    // A result of 1 means the very first call let the cycle go on; more means the visit had to
    // wait for an answer.
    int frames = 0;
    wait_until([&] {
      ++frames;
      return game_query_event_schedule() == 1;
    }, 40000);
    return frames;
  }
  env &e = env::get();
};

TEST_F(EventSchedule, WithoutAnEventTheNextQueryGoesAnHourAfterTheAnswer) {
  use(e.head);
  const size_t before = e.exchanges();
  visit();
  EXPECT_EQ(e.exchanges(), before + 1);
  EXPECT_EQ(game_get_event_schedule()->state, 0);
  EXPECT_EQ(game_get_event_schedule()->last_query, 1700000000u);
  // 3599 s after the answer the hour is not over; the one second added below makes it 3600, which
  // is already enough for a new query.
  g_now += 3599;
  EXPECT_EQ(visit(), 1);
  EXPECT_EQ(e.exchanges(), before + 1);
  g_now += 1;
  EXPECT_GT(visit(), 1);  // sent and polled
  EXPECT_EQ(e.exchanges(), before + 2);
  EXPECT_EQ(game_get_event_value(), 0);
}

TEST_F(EventSchedule, ARunningEventHoldsTheQueriesUntilItEnds) {
  use(e.event);
  const size_t before = e.exchanges();
  visit();
  const event_schedule *s = game_get_event_schedule();
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(s->end_time, 1700000000u + 1800);
  EXPECT_EQ(game_get_event_value(), 3);
  EXPECT_EQ(game_get_flow()->event_duration, 1800);
  g_now += 1799;
  EXPECT_EQ(visit(), 1);
  EXPECT_EQ(e.exchanges(), before + 1);
  g_now += 1;
  EXPECT_EQ(game_query_event_schedule(), 0);  // ended: cleared, the next frame asks again
  EXPECT_EQ(game_get_event_value(), 0);
  visit();
  // Only 1800 s have passed since the first answer, so an event's end brings the next query
  // without waiting out the hour.
  EXPECT_EQ(e.exchanges(), before + 2);
}

TEST_F(EventSchedule, OfEightEventsOnlyTheFirstCountsAndTheFlowRecordKeepsTheRest) {
  use(e.eight);
  game_flow *f = game_get_flow();
  // Values other than zero, so that a write over the neighbouring fields would show in the
  // comparison.
  f->route_pos = 5;
  f->attract_cycles = 2;
  const game_flow before = *f;
  visit();
  EXPECT_EQ(f->event_value, 3);
  EXPECT_EQ(f->event_duration, 600);
  game_flow rest = *f;
  // The two fields the event may change are put back, so the rest of the record must match byte
  // for byte.
  rest.event_value = before.event_value;
  rest.event_duration = before.event_duration;
  EXPECT_EQ(std::memcmp(&rest, &before, sizeof rest), 0);
  EXPECT_EQ(game_get_event_schedule()->end_time, 1700000000u + 600);
}

TEST_F(EventSchedule, ARemainingTimeOfZeroIsNoEvent) {
  use(e.zero);
  visit();
  // The answer did hold an event with dc 3; with rs 0 neither the state nor the value takes it up.
  EXPECT_EQ(game_get_event_schedule()->state, 0);
  EXPECT_EQ(game_get_event_value(), 0);
}

}  // namespace
