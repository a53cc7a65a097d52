// The card holders' exchanges against the online double on loopback with the kit's scenario:
// numbering, user data read and merge, upload and its failure, ranking, grade, stage targets.
// The client's state is set as its thread would set it; the client, the RPC layer, the module
// library and the service are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "core/region.h"
#include "game/cardnet.h"
#include "game/rankboard.h"
#include "game/soldier.h"
#include "io/card_data.h"
#include "io/card_ops.h"
#include "lud3lib/ludnet3.h"
#include "lud3mod/lud3mod.h"
#include "net/banner.h"
#include "net/client_local.h"
#include "net/requests.h"
#include "tests/lud3lib/double_client.h"
#include "tests/soft/game/game/player_rig.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"
#include "tools/datakit/card_kit.h"

namespace {
using double_client::on_status;
using double_client::wait_until;

// The kit's scenario, with a cabinet whose numbers come one digit too long and one whose first
// upload is dropped.
std::string scenario() {
  std::string s = card_kit_double_scenario();
  const std::string rules = R"(  "rules": [
    {"match": {"srcid": "LONGNUM", "module": "numbering"}, "times": -1,
     "element": {"attrs": {"number": "12345678901234567"}}},
    {"match": {"srcid": "DROPPY", "module": "userdata", "method": "write"}, "times": 1, "drop": true}
  ],
)";
  return s.insert(s.find("  \"data\""), rules);
}

struct env {
  onlinesim_runner sim;
  // Plain slots (not a map): they stay readable after the static's destruction, for the leak check.
  const char *ids[3] = {"CABINET", "LONGNUM", "DROPPY"};
  ludnet3_instance *inst[3] = {};
  ludnet3_params params[3]{};
  bool up = false;
  env() {
    if (!double_client::start(sim, "cardnet.json", scenario(), "cardnet.jsonl", {"--state", "cardnet_state.txt"}))
      return;
    ludnet3_numbering_add();
    ludnet3_userdata_add();
    for (auto reg : {req_persorank_register, req_stgtarget_register, req_locainfo_register, req_eventschdl_register,
                     req_servmainte_register})
      reg();
    ludnet3_instance *head = nullptr;
    for (int i = 0; i < 3; ++i) {
      double_client::cabinet(params[i], ids[i]);
      inst[i] = ludnet3_new(head, &params[i]);
      if (!inst[i]) return;
      if (!head) head = inst[i];
    }
    up = double_client::bring_up(head);
  }
  static env &get() {
    static env e;
    return e;
  }
  std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> out;
    std::ifstream in("cardnet_state.txt");
    for (std::string line; std::getline(in, line);) {
      const size_t sp = line.find(' ');
      if (sp != std::string::npos) out[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return out;
  }
  std::string userdata_hex(const std::string &card) const {
    for (const auto &[k, v] : state())
      if (k.size() > card.size() + 5 && k.compare(k.size() - card.size() - 5, std::string::npos, card + "/data") == 0) return v;
    return "";
  }
};

std::vector<uint8_t> unhex(const std::string &h) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

struct CardNet : player_rig {
  env &e = env::get();
  void SetUp() override {
    player_rig::SetUp();
    ASSERT_TRUE(e.up);
    machine_region_reset_for_tests();
    machine_set_region(0);
    carddata_init();
    carddata_select_layout(4);
    cardrw_ops_init();
    cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
    cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 13;
    game_set_online_ok(1);
    use("CABINET");
    net_client &c = net_client_get();
    c.started = true, c.init_state = 1, c.connected = true;
    std::snprintf(c.software_id, sizeof c.software_id, "%s", "J42:J:A:A");
    std::snprintf(c.machine_id_string, sizeof c.machine_id_string, "%s", "0123456789ABCDEF0123");
    cardnet_reset_all();
    for (int p = 0; p < kPlayers; ++p) soldier_clear(p), soldier_totals_clear(p);
  }
  void TearDown() override { machine_region_reset_for_tests(); }
  void use(const std::string &srcid) {
    for (int i = 0; i < 3; ++i)
      if (srcid == e.ids[i]) net_client_get().instance = e.inst[i];
  }
  // Player p plays with a card: the number (or none) and the IDuse flag as the card said.
  void card(int p, const char *number, int name0 = 3, int name1 = 4) {
    player_slot *s = player_get_slot(p);
    s->state = kSlotPlaying;
    s->card_present = 1;
    s->card_state = 2;
    soldier_record *r = soldier_get(p);
    r->local_version = 4;
    r->name[0] = uint8_t(name0), r->name[1] = uint8_t(name1);
    if (number) {
      std::memcpy(r->card_id, number, 16);
      cardrw_set_iduse_flag(soldier_card_slot(p));
    } else {
      cardrw_clear_iduse_flag(soldier_card_slot(p));
    }
  }
  static int run(int (*step)()) {
    int r = 0;
    wait_until([&] { return (r = step()) != 0; });
    return r;
  }
  static int run_p(int (*step)(int), int p) {
    int r = 0;
    wait_until([&] { return (r = step(p)) != 0; });
    return r;
  }
  size_t exchanges() const { return e.sim.records().size(); }
  std::string last_body() const {
    auto r = e.sim.records();
    return r.empty() ? "" : onlinesim_runner::json_string(r.back(), "body");
  }
};

bool contains(const std::string &s, const std::string &piece) { return s.find(piece) != std::string::npos; }
}  // namespace

TEST_F(CardNet, ANewCardIsNumberedNotReadAndItsGameUploaded) {
  card(0, nullptr);
  ASSERT_EQ(run(cardnet_assign_numbers), 1);
  const player_slot *s = player_get_slot(0);
  EXPECT_EQ(s->card_state, 4);
  EXPECT_EQ(s->card_number_set, 1);
  EXPECT_EQ(cardrw_get_iduse_flag(3), 1);
  const std::string number(soldier_get(0)->card_id, 16);
  EXPECT_TRUE(soldier_has_number(soldier_get(0))) << number;
  const size_t before = exchanges();
  ASSERT_EQ(run(cardnet_read_userdata), 1);
  EXPECT_EQ(exchanges(), before);  // numbered now: nothing to read
  EXPECT_EQ(s->card_read, 0);
  stats_get_record(0)->bank[kBankStage][kStatHits] = 77;
  ASSERT_EQ(run(cardnet_write_userdata), 1);
  EXPECT_EQ(s->card_online, 3);
  EXPECT_EQ(s->card_written, 1);
  EXPECT_EQ(soldier_get(0)->online_flag, 1);
  EXPECT_EQ(soldier_get(0)->hit_count, 0u);
  const std::vector<uint8_t> b = unhex(e.userdata_hex(number));
  ASSERT_EQ(b.size(), 152u);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[4], 3);
  EXPECT_EQ(b[32], 77);
  // The same stage at the game end is not added twice; the next stage is.
  ASSERT_EQ(run(cardnet_write_userdata), 1);
  EXPECT_EQ(unhex(e.userdata_hex(number))[32], 77);
  cardnet_reset_stage_bytes();
  ASSERT_EQ(run(cardnet_write_userdata), 1);
  EXPECT_EQ(unhex(e.userdata_hex(number))[32], 154);
}

TEST_F(CardNet, ANumberedCardIsReadAndMergedByTheOnlineName) {
  const card_kit_userdata_fields online = card_kit_numbered_userdata();  // name 254, title 12
  const struct {
    int name0, name1, title;
    bool online_name;
  } cases[] = {{254, 3, 12, true}, {253, 0, 253, false}, {5, 6, 31, false}};
  for (const auto &c : cases) {
    SetUp();
    card(1, card_kit_numbered_id().c_str(), c.name0, c.name1);
    soldier_get(1)->hit_count = 5;
    soldier_get(1)->play_count = 1;
    soldier_get(1)->medals[31] = 1;
    ASSERT_EQ(run(cardnet_read_userdata), 1);
    const player_slot *s = player_get_slot(1);
    EXPECT_EQ(s->card_read, 1);
    EXPECT_EQ(s->title, c.title) << c.name0;
    EXPECT_EQ(soldier_get(1)->name[1], c.online_name ? online.name[1] : c.name1);
    EXPECT_EQ(soldier_get(1)->home_area, online.home_area);
    const soldier_totals *t = soldier_totals_get(1);
    EXPECT_EQ(t->hit_count, online.counters[0] + 5);
    EXPECT_EQ(t->play_count, online.play_count + 1);
    EXPECT_EQ(s->medals[0], 1);   // the service's
    EXPECT_EQ(s->medals[31], 1);  // the card's
    EXPECT_EQ(t->weapons[0], 1);
  }
}

TEST_F(CardNet, TheServiceRefusesAnExpiredCardAndAnswersTheOthers) {
  card(0, "1000000000000110");
  card(1, "1000000000000109");
  card(2, "1000000000000108");
  ASSERT_EQ(run(cardnet_read_userdata), 1);
  EXPECT_EQ(player_get_slot(0)->card_state, 5);
  EXPECT_EQ(cardrw_get_death_flag(3), 1);
  EXPECT_EQ(player_get_slot(1)->card_read, 0);
  EXPECT_EQ(player_get_slot(1)->card_state, 2);
  // The bad record: rank bounded, flags as 1, the odd name code leaves name and title alone.
  EXPECT_EQ(player_get_slot(2)->card_read, 1);
  EXPECT_EQ(soldier_totals_get(2)->medals[5], 1);
  EXPECT_EQ(soldier_get(2)->name[0], 3);
}

TEST_F(CardNet, ANumberOfTheWrongLengthIsNotWritten) {
  use("LONGNUM");
  card(0, nullptr);
  ASSERT_EQ(run(cardnet_assign_numbers), 1);
  EXPECT_EQ(player_get_slot(0)->card_state, 2);
  EXPECT_EQ(player_get_slot(0)->card_number_set, 0);
  EXPECT_EQ(cardrw_get_iduse_flag(3), 0);
  EXPECT_EQ(std::string(soldier_get(0)->card_id, 16), std::string(16, '0'));
  // Without a number the game goes onto the card and nothing is sent.
  stats_get_record(0)->bank[kBankStage][kStatHits] = 9;
  const size_t before = exchanges();
  ASSERT_EQ(run(cardnet_write_userdata), 1);
  EXPECT_EQ(exchanges(), before);
  EXPECT_EQ(soldier_get(0)->hit_count, 9u);
}

TEST_F(CardNet, ADroppedUploadPutsTheGameOnTheCardAndTheNextSendsItOnce) {
  use("DROPPY");
  card(0, nullptr);
  ASSERT_EQ(run(cardnet_assign_numbers), 1);
  const std::string number(soldier_get(0)->card_id, 16);
  soldier_get(0)->play_count = 1;
  soldier_get(0)->hit_count = 4;  // from earlier games, never sent
  stats_get_record(0)->bank[kBankStage][kStatHits] = 10;
  ASSERT_EQ(run(cardnet_write_userdata), 1);
  const player_slot *s = player_get_slot(0);
  EXPECT_EQ(s->card_online, 4);
  EXPECT_EQ(s->card_written, 0);
  EXPECT_EQ(soldier_get(0)->hit_count, 14u);
  EXPECT_EQ(soldier_get(0)->play_count, 1);
  // The game end: the next stage, sent once with all of it.
  cardnet_reset_stage_bytes();
  stats_get_record(0)->bank[kBankStage][kStatHits] = 1;
  ASSERT_EQ(run(cardnet_write_userdata), 1);
  EXPECT_EQ(s->card_online, 3);
  const std::vector<uint8_t> b = unhex(e.userdata_hex(number));
  ASSERT_EQ(b.size(), 152u);
  EXPECT_EQ(b[32], 15);
  EXPECT_EQ(b[14], 1);  // play count
  EXPECT_EQ(soldier_get(0)->hit_count, 0u);
  EXPECT_EQ(soldier_get(0)->play_count, 0);
}

TEST_F(CardNet, TheGradeNeedsThirtyMedalsAndTheRankingCarriesTheTotals) {
  card(0, card_kit_numbered_id().c_str(), 254, 3);
  ASSERT_EQ(run(cardnet_read_userdata), 1);
  player_slot *s = player_get_slot(0);
  s->rank = 2;
  ASSERT_EQ(s->medals[28], 1);
  ASSERT_EQ(s->medals[29], 0);  // 29 medals
  size_t before = exchanges();
  ASSERT_EQ(run_p(cardnet_update_grade, 0), 1);
  EXPECT_EQ(exchanges(), before);
  EXPECT_EQ(s->rank, 2);
  cardnet_clear_grade_request();
  s->medals[29] = 1;
  ASSERT_EQ(run_p(cardnet_update_grade, 0), 1);
  EXPECT_EQ(s->rank, 12);
  EXPECT_EQ(soldier_get(0)->rank, 12);
  EXPECT_EQ(s->card_grade, 12);

  game_get_run_state()->play_frames = 4321;
  ASSERT_EQ(run_p(cardnet_register_rank, 0), 1);
  const std::string body = last_body();
  const card_kit_userdata_fields online = card_kit_numbered_userdata();
  EXPECT_TRUE(contains(body, "<PersoRank method=\"regist\" nm=\"")) << body;
  EXPECT_TRUE(contains(body, " sc=\"" + std::to_string(online.total_score) + "\"")) << body;
  EXPECT_TRUE(contains(body, " de=\"30\" ed=\"2\"")) << body;
  // Soldiers, tanks, then vehicles as kh and helicopters as kv.
  EXPECT_TRUE(contains(body, " kp=\"700\" kt=\"900\" kh=\"1000\" kv=\"800\"")) << body;
  EXPECT_TRUE(contains(body, " ct=\"4321\" ci=\"" + card_kit_numbered_id() + "\"")) << body;
  before = exchanges();
  EXPECT_EQ(cardnet_register_rank(0), 1);  // once a game
  EXPECT_EQ(exchanges(), before);
}

TEST_F(CardNet, AStageTargetIsAskedShownAndRegistered) {
  game_get_flow()->stage_id = 2;
  game_get_run_state()->bonus_score = 1000;
  cardnet_get_stage_target();
  ASSERT_EQ(run(cardnet_stage_target_step), 1);
  EXPECT_TRUE(contains(last_body(), "<StgTarget method=\"get\" st=\"3\" rt=\"0\" sk=\"800\"")) << last_body();
  const stage_target_row *row = cardnet_show_stage_target(0);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "ACE");
  EXPECT_EQ(cardnet_stage_target_value(), 4321);
  EXPECT_EQ(cardnet_show_stage_target(1), nullptr);
  player_get_slot(0)->title = 7;
  player_set_leader(0);
  game_get_run_state()->stage_clock = 3000;
  game_get_run_state()->start_flag = 1;
  ASSERT_EQ(run(cardnet_register_stage_target), 1);
  const std::string body = last_body();
  EXPECT_TRUE(contains(body, "<StgTarget method=\"regist\" st=\"3\" rt=\"0\" v1=\"3000\" v2=\"1\" v3=\"0\" v4=\"0\""))
      << body;
  EXPECT_TRUE(contains(body, " sk=\"1000\"")) << body;
  EXPECT_TRUE(contains(body, " dc=\"77\"")) << body;
  // Offline nothing is asked.
  game_set_online_ok(0);
  const size_t before = exchanges();
  cardnet_get_stage_target();
  EXPECT_EQ(cardnet_stage_target_step(), 1);
  EXPECT_EQ(cardnet_show_stage_target(0), nullptr);
  EXPECT_EQ(exchanges(), before);
}

namespace {
std::vector<std::string> g_board_texts;
const rankboard_links kBoardLinks = {
    [](int) {}, [] { return 1; }, [] { return 1; }, [] {}, [] {},
    [](int, int, uint32_t, const char *t) { g_board_texts.push_back(t); },
};
int board_to_end() {
  for (int f = 0; f < 2000; ++f) {
    if (rankboard_step()) return f + 1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}
bool has_text(const std::string &t) {
  return std::find(g_board_texts.begin(), g_board_texts.end(), t) != g_board_texts.end();
}
}  // namespace

TEST_F(CardNet, TheBoardAsksOnceInFourCyclesAndASkippedRequestIsPolledToItsEnd) {
  rankboard_reset_for_tests();
  rankboard_set_links(&kBoardLinks);
  net_banner_reset_for_tests();
  // Cycle 0, skipped right after its request went out.
  rankboard_init(1);
  while (rankboard_get()->state < 3) rankboard_step();
  EXPECT_EQ(rankboard_get()->ranking_held, 0);
  // Cycle 1 polls the request to its end and shows the completed ranking (the answer is let in
  // first, so that a slow build does not outrun it).
  wait_until([] { return req_persorank_general_poll() != 0; });
  const size_t before_any = exchanges();
  rankboard_init(0);
  g_board_texts.clear();
  ASSERT_GT(board_to_end(), 0);
  EXPECT_EQ(rankboard_get()->ranking_held, 1);
  const size_t before = exchanges();
  EXPECT_LE(before, before_any + 1);  // no second request
  EXPECT_TRUE(contains(last_body(), "<PersoRank method=\"general\" ar=\"2\" pr=\"13\" nr=\"30\"/>")) << last_body();
  // Cycle 0 counted as shown: this is the cabinet division's view.
  EXPECT_EQ(rankboard_get()->division, 2);
  EXPECT_TRUE(has_text("lute00\x92\x86\x8F\xAB"));
  EXPECT_EQ(rankboard_count(rankboard_get()->record, 0), 10);  // 12 "lute" answered
  EXPECT_EQ(rankboard_count(rankboard_get()->record, 1), 15);  // 16 "majr"
  // Cycles 2 and 3 reuse it, in the national view and back.
  for (int cycle = 2; cycle <= 3; ++cycle) {
    g_board_texts.clear();
    rankboard_init(0);
    ASSERT_GT(board_to_end(), 0);
    if (cycle == 2) {
      EXPECT_TRUE(has_text("TOP\x8C\xB3\x90\x83"));  // the national view's marshal
    }
  }
  EXPECT_EQ(exchanges(), before);
  EXPECT_EQ(rankboard_get()->promo, 0);
  // Switched off: the promotion page and no request.
  cfg_get_block()->bytes[kCfgNetworkOptions] = 0;
  rankboard_init(1);
  ASSERT_GT(board_to_end(), 0);
  EXPECT_EQ(rankboard_get()->promo, 1);
  EXPECT_EQ(exchanges(), before);
  rankboard_set_links(nullptr);
}
