// The national ranking board without the service: the state timing, the promotion page and its
// sounds, the views by the showing count, the rows drawn from a held ranking, the regions without
// texts, a missing map. The background's loaders and the baked strings go through the board's
// seam; the ranking record is hand-made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/region.h"
#include "game/rankboard.h"
#include "net/banner.h"
#include "tests/soft/game/game/player_rig.h"

namespace {
struct baked {
  int x, y;
  std::string text;
};
std::vector<baked> g_texts;
int g_map_result = 1;

const rankboard_links kLinks = {
    [](int) {},
    [] { return g_map_result; },
    [] { return 1; },
    [] {},
    [] {},
    [](int x, int y, uint32_t, const char *t) { g_texts.push_back({x, y, t}); },
};

void put32(uint8_t *b, int at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
// A record with `lute` and `majr` counts and every row named "R<i>" with 1000 + i points.
void fill_record(uint8_t *rec, int lute, int majr) {
  std::memset(rec, 0, kNationalRankBytes);
  put32(rec, 0, lute);
  put32(rec, 4, majr);
  for (int i = 0; i < kNationalRankRows; ++i) {
    uint8_t *row = rec + 8 + 52 * i;
    std::snprintf(reinterpret_cast<char *>(row), 12, "R%d", i);
    put32(row, 12, 1000 + i);
    row[16] = 13;
    std::memset(row + 17, 'L', 34);  // not terminated in its field
  }
}

struct RankBoard : player_rig {
  void SetUp() override {
    player_rig::SetUp();
    machine_region_reset_for_tests();
    machine_set_region(0);
    net_banner_reset_for_tests();
    rankboard_reset_for_tests();
    rankboard_set_links(&kLinks);
    g_texts.clear();
    g_map_result = 1;
    cfg_get_block()->bytes[kCfgNetworkOptions] = 0;
    cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 13;
  }
  void TearDown() override {
    rankboard_set_links(nullptr);
    machine_region_reset_for_tests();
  }
  // Runs a board to its end: the frames each state lasted, in order.
  std::vector<std::pair<int, int>> run_board(int first_cycle) {
    rankboard_init(first_cycle);
    std::vector<std::pair<int, int>> states;
    for (int f = 0; f < 2000; ++f) {
      const int st = rankboard_get()->state;
      if (states.empty() || states.back().first != st) states.push_back({st, 0});
      ++states.back().second;
      if (rankboard_step()) return states;
    }
    ADD_FAILURE() << "the board did not end";
    return states;
  }
  // A ranking held from an earlier cycle, the service on.
  void hold_ranking(int lute, int majr) {
    cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
    fill_record(rankboard_get()->record, lute, majr);
    rankboard_get()->ranking_held = 1;
    rankboard_get()->showing = 0;
  }
  bool baked_text(const std::string &t) const {
    for (const baked &b : g_texts)
      if (b.text == t) return true;
    return false;
  }
};
}  // namespace

TEST_F(RankBoard, OfflineItShowsThePromotionPageWithItsSoundsAndTimes) {
  sound_record_clear();
  const auto states = run_board(1);
  const std::vector<std::pair<int, int>> expect = {{0, 22}, {1, 1}, {7, 22}, {8, 22}, {9, 496}, {10, 22}, {11, 1}};
  // States 2..6 pass in the frame of state 1 (nothing to wait for); 1 ends in its own frame.
  std::vector<std::pair<int, int>> seen;
  for (const auto &s : states)
    if (s.first != 2 && s.first != 3 && s.first != 4 && s.first != 5 && s.first != 6) seen.push_back(s);
  EXPECT_EQ(seen, expect);
  EXPECT_EQ(rankboard_get()->promo, 1);
  std::vector<long> effects;
  for (const sound_call &c : sound_record_calls())
    if (c.op == "PlayAudioSub") effects.push_back(c.a);
  EXPECT_EQ(effects, (std::vector<long>{69, 69, 69}));
  EXPECT_TRUE(g_texts.empty());
  EXPECT_EQ(rankboard_get()->showing, 1);
}

TEST_F(RankBoard, AHeldRankingAlternatesTheNationalAndTheDivisionView) {
  hold_ranking(12, 16);
  run_board(0);  // showing count 1: national
  EXPECT_EQ(rankboard_get()->division, -1);
  EXPECT_TRUE(baked_text("R0\x8C\xB3\x90\x83"));  // the marshal
  EXPECT_TRUE(baked_text("R7\x91\xE5\x8F\xAB"));  // division 7's general
  EXPECT_TRUE(baked_text("1000pt"));
  g_texts.clear();
  run_board(0);  // showing count 2: the cabinet's division (prefecture 13: division 2)
  EXPECT_EQ(rankboard_get()->division, 2);
  EXPECT_EQ(rankboard_get()->showing, 2);
  int lute = 0, majr = 0;
  for (const baked &b : g_texts) {
    if (b.x == 248) ++lute;
    if (b.x == 832) ++majr;
  }
  EXPECT_EQ(lute, 10);  // 12 rows given, 10 drawn
  EXPECT_EQ(majr, 15);
  EXPECT_TRUE(baked_text("R8\x92\x86\x8F\xAB"));
  EXPECT_TRUE(baked_text(std::string(33, 'L')));  // the row's text, terminated in its field
  EXPECT_EQ(rankboard_get()->promo, 0);
}

TEST_F(RankBoard, AnUnsetAreaShowsTheNationalViewAndOtherRegionsNoTexts) {
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 0;
  hold_ranking(1, 1);
  rankboard_get()->showing = 1;  // an odd showing: the division view, if there were one
  run_board(0);
  EXPECT_EQ(rankboard_get()->division, -1);
  EXPECT_FALSE(g_texts.empty());
  machine_region_reset_for_tests();
  machine_set_region(3);
  g_texts.clear();
  run_board(0);
  EXPECT_TRUE(g_texts.empty());
}

TEST_F(RankBoard, WithoutAMapTheBoardEndsAfterItsLoadingStates) {
  g_map_result = -1;
  const auto states = run_board(1);
  ASSERT_FALSE(states.empty());
  for (const auto &s : states) EXPECT_TRUE(s.first <= 6 || s.first == 11) << s.first;
  EXPECT_EQ(states.back().first, 11);
}
