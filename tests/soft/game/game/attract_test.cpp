// The attract cycle on the game-flow rig: the pages of four cycles, a coin's title logo, P1 START
// skipping, the credit display's lines, the START lamps and the coin prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/coin.h"
#include "core/movie.h"
#include "core/region.h"
#include "core/settings.h"
#include "game/attract.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/rankboard.h"
#include "gfx/prim2d.h"
#include "tests/soft/game/game/flow_rig.h"

namespace {

// The rig has no data kit: the board finds no stage map and ends after its loading states.
const rankboard_links kNoMap = {
    [](int) {}, [] { return -1; }, [] { return 1; }, [] {}, [] {}, [](int, int, uint32_t, const char *) {},
};
// The constructor of the global object installs the links before main runs the tests, so no test
// has to do it.
struct board_without_map {
  board_without_map() { rankboard_set_links(&kNoMap); }
} g_board_without_map;

// Runs the rig with the movie task beside it (the rig has no movie file: a requested movie ends
// at its opening, as on a cabinet without one).
bool run_attract(flow_rig &rig, const std::function<bool()> &pred, int limit) {
  // The movie steps before each check of the predicate, so the predicate sees the state the movie
  // left.
  return rig.run_until([&] {
    movie_step();
    return pred();
  }, limit);
}

// The attract sub-states in turn (without repeats) from the rig's trace.
std::vector<int> attract_path(const flow_rig &rig) {
  // Only neighbouring repeats are dropped: a sub-state that comes back in a later cycle is listed
  // again, which the page and board counts rely on.
  std::vector<int> out;
  for (const std::string &l : rig.trace)
    if (flow_field(l, "top") == kTopAttract) {
      const int s = flow_field(l, "sub");
      if (out.empty() || out.back() != s) out.push_back(s);
    }
  return out;
}

std::vector<int> pages_of(const std::vector<int> &path) {
  std::vector<int> pages;
  for (int s : path)
    if (s == kAttLogo || s == kAttStory || s == kAttTop20) pages.push_back(s);
  return pages;
}

// The pages expected over four cycles, in order, for one setting of the score option.
struct cycle_case {
  const char *name;
  int enable_score;
  std::vector<int> pages;
};
class AttractCycles : public ::testing::TestWithParam<cycle_case> {};

TEST_P(AttractCycles, FourCyclesOfPagesThenTheWarningPage) {
  const cycle_case &c = GetParam();
  machine_region_reset_for_tests();
  machine_set_region(2);
  flow_rig rig("NR_SCREEN 2\n", [&] { cfg_get_game_options()[kOptEnableScore] = static_cast<uint8_t>(c.enable_score); });
  rig.render = false;
  // The attract must be reached first: the warning page is also shown on the way from power-on,
  // and the next wait would end there.
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 300));
  ASSERT_TRUE(run_attract(rig, [] { return game_get_flow()->top_state == kTopWarning; }, 8000));
  const std::vector<int> path = attract_path(rig);
  EXPECT_EQ(pages_of(path), c.pages);
  int boards = 0;
  // Each stay on the board adds 1, so four boards mean one in each of the four cycles.
  for (int s : path) boards += s == kAttBoard;
  EXPECT_EQ(boards, 4);
  EXPECT_EQ(game_get_flow()->attract_cycles, 4);
}
// The score option changes only the second cycle's page, from the story to the top 20; the fourth
// is the logo either way.
INSTANTIATE_TEST_SUITE_P(
    Attract, AttractCycles,
    ::testing::Values(cycle_case{"WithScores", 1, {kAttStory, kAttTop20, kAttStory, kAttLogo}},
                      cycle_case{"WithoutScores", 0, {kAttStory, kAttStory, kAttStory, kAttLogo}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Attract, ACoinInTheStoryShowsTheTitleLogoThenTheMovie) {
  flow_rig rig;
  rig.render = false;
  ASSERT_TRUE(run_attract(rig, [] { return game_in_attract() && game_get_flow()->sub_state == kAttStory; }, 4000));
  rig.at_frame(rig.frame + 1, "coin 1");
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kAttTitle; }, 20));
  // Counts the frames until the title logo is left; the limit of 1000 ends the loop if it never
  // is.
  int frames = 0;
  while (game_get_flow()->sub_state == kAttTitle && frames < 1000) rig.step(), movie_step(), ++frames;
  EXPECT_EQ(frames, 302);
  // The predicate is never true, so this just runs to its limit of 2, letting the trace record the
  // states after the title.
  run_attract(rig, [] { return false; }, 2);
  const std::vector<int> after = attract_path(rig);
  auto title = std::find(after.begin(), after.end(), kAttTitle);
  ASSERT_NE(title, after.end());
  // The title and two entries after it must exist before title + 1 and title + 2 are read.
  ASSERT_GE(after.end() - title, 3);
  EXPECT_EQ(*(title + 1), kAttCycleSetup);
  EXPECT_EQ(*(title + 2), kAttMovie);
}

TEST(Attract, P1StartSkipsOnlyWithoutCredits) {
  flow_rig rig;
  rig.render = false;
  ASSERT_TRUE(run_attract(rig, [] { return game_in_attract() && game_get_flow()->sub_state == kAttStory; }, 4000));
  rig.at_frame(rig.frame + 2, "press start0");
  rig.at_frame(rig.frame + 4, "release start0");
  ASSERT_TRUE(run_attract(rig, [] { return game_get_flow()->sub_state != kAttStory; }, 10));
  // Either the board or any sub-state numbered up to the movie will do, so the check does not
  // depend on the exact state in which the wait ended.
  EXPECT_EQ(attract_path(rig).back() == kAttBoard || attract_path(rig).back() <= kAttMovie, true);

  // One credit at a start price of 2: the story runs on through START.
  coin_get_options()[kCoinStartPrice] = 2;
  // The first half left the story, so the rig is run until the story comes round again.
  ASSERT_TRUE(run_attract(rig, [] { return game_in_attract() && game_get_flow()->sub_state == kAttStory; }, 4000));
  coin_add_credits(0, 1);
  rig.step();
  game_set_sub_state(kAttStory);  // the credit's title logo aside
  // The sub-state was set by hand, so the story's own setup is called here to start it afresh.
  attract_story_init();
  rig.at_frame(rig.frame + 2, "press start0");
  rig.at_frame(rig.frame + 4, "release start0");
  // Ten frames reach past the release at + 4, so the whole press has been seen before the checks.
  run_attract(rig, [] { return false; }, 10);
  EXPECT_EQ(game_get_flow()->sub_state, kAttStory);
  EXPECT_EQ(player_count_playing(), 0);
}

TEST(Attract, CreditLinesByTheCoinOptions) {
  flow_rig rig;
  uint8_t *o = coin_get_options();
  // One case: the coin options, the credits and pending coins given to slot 0, and the lines
  // expected with their heights. With stock 1, 2 and 3 coins a credit and 1 coin pending, the coin
  // lines read 1/2 and 0/3; with 1 coin a credit they are left out. Free play shows its single
  // line whatever the stock, and stock 2 shows nothing.
  struct row {
    int free, stock, coins1, coins2, credits, pending;
    std::vector<std::string> lines;
    std::vector<int> ys;
  } rows[] = {
      {1, 0, 1, 1, 3, 0, {"FREE PLAY"}, {455}},
      {1, 1, 2, 2, 3, 0, {"FREE PLAY"}, {455}},
      {0, 0, 1, 1, 1, 0, {" CREDIT  1"}, {450}},
      {0, 0, 1, 1, 2, 0, {" CREDITS  2"}, {450}},
      {0, 1, 1, 1, 1, 0, {" CREDIT 1  "}, {450}},
      {0, 1, 2, 3, 5, 1, {" CREDITS  5", " COIN1  1/2", " COIN2  0/3"}, {432, 447, 463}},
      {0, 2, 1, 1, 5, 0, {}, {}},
  };
  for (const row &r : rows) {
    o[kCoinFreePlay] = static_cast<uint8_t>(r.free);
    o[kCoinStock] = static_cast<uint8_t>(r.stock);
    o[kCoinCoins1] = static_cast<uint8_t>(r.coins1);
    o[kCoinCoins2] = static_cast<uint8_t>(r.coins2);
    // Credits and coins carry over from the row before, so both are cleared before this row's are
    // added.
    coin_reset_credits();
    coin_add_credits(0, r.credits);
    coin_reset_coins();
    coin_add_coins(0, r.pending);
    credit_line lines[3];
    const int n = attract_credit_lines(lines);
    std::vector<std::string> texts;
    std::vector<int> ys;
    for (int i = 0; i < n; ++i) texts.push_back(lines[i].text), ys.push_back(lines[i].y);
    EXPECT_EQ(texts, r.lines) << r.stock << " " << r.credits;
    EXPECT_EQ(ys, r.ys);
    if (n > 0 && r.stock == 1 && !r.free) {
      EXPECT_EQ(lines[0].x, 640 - 24);
    }
  }
}

// Lit at frame 0, dark at 4 and lit again at 8: a period of 8 frames. Player 0 has the highest of
// the four bits, so with players 1 and 3 out, 0x8 and 0x2 remain.
TEST(Attract, LampsOfThePlayersWhoMayJoinBlinkEveryFourFrames) {
  flow_rig rig;
  for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->may_join = 1;
  EXPECT_EQ(attract_lamp_byte(0), 0xF);
  EXPECT_EQ(attract_lamp_byte(4), 0);
  EXPECT_EQ(attract_lamp_byte(8), 0xF);
  player_get_slot(1)->may_join = 0;
  // This slot still has may_join set; playing alone is enough to put its lamp out.
  player_get_slot(3)->state = kSlotPlaying;
  EXPECT_EQ(attract_lamp_byte(3), 0x8 | 0x2);
}

TEST(Attract, PromptBlinksAndTurnsYellowWhenAGameMayStart) {
  flow_rig rig;
  coin_get_options()[kCoinStartPrice] = 2;
  coin_get_options()[kCoinFreePlay] = 0;
  // Draws the prompt for one frame number into an emptied queue and returns the second of its two
  // entries. Any other count gives a blank entry, whose alpha of 0 is what the test reads as
  // nothing drawn.
  auto prompt = [](int frame) {
    game_get_flow()->frames = frame;
    prim2d_clear_model_queue();
    attract_draw_coin_prompt();
    int n = 0, dropped = 0;
    const prim2d_model_entry *e = prim2d_get_model_queue(&n, &dropped);
    return n == 2 ? e[1] : prim2d_model_entry{};
  };
  coin_reset_credits();
  coin_add_credits(0, 1);
  EXPECT_EQ(prompt(14).a, 0.0f);  // (frame mod 45) <= 14: nothing
  // 15 is the first frame of the 45 with the prompt drawn, and 44, used below, is the last.
  prim2d_model_entry white = prompt(15);
  EXPECT_EQ(white.b, 1.0f);
  EXPECT_EQ(white.y, 480.0f - 376);
  // The second credit meets the start price of 2, so blue falls to 0 while red stays at 1.
  coin_add_credits(0, 1);
  prim2d_model_entry yellow = prompt(44);
  EXPECT_EQ(yellow.b, 0.0f);
  EXPECT_EQ(yellow.r, 1.0f);
  // The queue outlives this test, so its entries are removed.
  prim2d_clear_model_queue();
}

}  // namespace
