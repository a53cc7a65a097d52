// The whole program, headless, with the board simulator on pseudo-terminals, region U, on a
// settings pair whose ranking any game enters: one player's whole game, then the ranking entry
// where the player's gun shoots "A", "B" and END on the grid; the table shows the row, both
// settings copies hold it, and they still do after a restart. PNGs of the grid and the table.
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/ranking_default.h"
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
// Sensor positions (0..255 on each axis, straight onto the 1280 x 480 screens) of grid keys.
struct gun_at {
  int x, y;
};
gun_at sensor_of(int x, int y) { return {(x * 255 + 640) / 1280, (y * 255 + 240) / 480}; }

// First line after `from` holding `text`; "" when none.
std::string line_with(const std::string &log, const std::string &text, size_t from = 0) {
  const size_t at = log.find(text, from);
  if (at == std::string::npos) return "";
  const size_t start = log.rfind('\n', at), end = log.find('\n', at);
  return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

class RankingRun : public ::testing::Test {
 protected:
  fs::path root = fs::current_path() / "ranking_run";
  std::string state = (root / "state").string();

  void SetUp() override {
    ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state, true, {"DATAKIT_SETTINGS=ranking-low", "HB_REGION=U"}), "");
  }
  std::vector<uint8_t> copy(int n) const {
    std::ifstream f(root / "state" / "drive_c" / "J42" / ("GxJ42" + std::to_string(n) + ".CFG"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }

  // One run taking `steps` as the log shows them; the program closes once the log shows `until`.
  std::string run(const std::string &name, int frames, const std::string &capture_at, const std::vector<run_step> &steps,
                  const std::string &until) {
    const fs::path dir = root / name;
    fs::create_directories(dir / "cap");
    board_sim sim(dir / "sim", IOBSIM_BIN);
    program_in(root / "bin", HALBERN_BIN);
    program_run p{root / "bin", dir,
                  {"HB_STATE_DIR=" + state, "HB_FRAMES=" + std::to_string(frames), "HB_REGION=U", "HB_TRACE_FLOW=1",
                   "HB_CAPTURE=" + (dir / "cap").string(), "HB_CAPTURE_AT=" + capture_at},
                  steps, until, &sim};
    p.limit_seconds = 1500;  // a whole game
    const program_result r = run_program(p);
    EXPECT_EQ(r.problems(), "") << r.tail();
    return r.log;
  }
};

// A shot at a grid key: the gun moves there, the sight settles (strong smoothing) for a captured
// frame, the trigger goes down and up.
run_step shot_at(int x, int y) {
  const gun_at g = sensor_of(x, y);
  return {"", "gunpos 0 " + std::to_string(g.x) + " " + std::to_string(g.y) + "\n" + captures(1) + "\n" + tap("trigger0")};
}

// Captures every 20th frame: the frames that show the entry are found by the capture lines that
// follow its log lines.
std::string capture_list() {
  std::string s;
  for (int f = 400; f <= 40000; f += 20) s += (s.empty() ? "" : ",") + std::to_string(f);
  return s;
}

// The file of the n-th capture of `screen` logged after `text`.
std::string capture_after(const std::string &log, const std::string &text, int n, int screen) {
  size_t at = log.find(text);
  const std::string tail = "_screen" + std::to_string(screen) + ".png";
  for (int k = 0; at != std::string::npos; ) {
    at = log.find("capture: ", at + 1);
    if (at == std::string::npos) break;
    const std::string line = line_with(log, "capture: ", at);
    if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 && ++k == n)
      return line.substr(line.find("capture: ") + 9);
  }
  return "";
}

// A whole game on the stages' camera paths, in real time (several minutes): run only when
// HB_LONG_RUNS=1.
TEST_F(RankingRun, AGameEntersItsTeamNameAndTheRowSurvivesARestart) {
  if (std::getenv("HB_LONG_RUNS") == nullptr || std::string(std::getenv("HB_LONG_RUNS")) != "1")
    GTEST_SKIP() << "a long run: HB_LONG_RUNS=1";
  // Coins, START until the game result has started the entry; after the pack and the fade-in A,
  // B and END; the table for a while, then START ends it; back in the attract.
  const std::vector<run_step> steps = {{"arena bytes", "coin 2"},
                                       {"credits=2", tap("start0"), " top=4 sub=1 "},
                                       {"", tap("start0"), "ranking: frame"},
                                       {"", captures(4)},
                                       shot_at(182, 96),
                                       shot_at(245, 96),
                                       shot_at(1176, 160),
                                       {": place ", captures(6) + "\n" + tap("start0")}};
  const std::string log = run("game", 40000, capture_list(), steps, " top=2 ");
  const std::string entry = line_with(log, "ranks in"), row = line_with(log, ": place ");
  ASSERT_FALSE(entry.empty()) << log;
  ASSERT_FALSE(row.empty()) << log;
  // The team of one stand-in game scores 0: the 20th place, the old 20th row (also 0) gone.
  EXPECT_NE(row.find("place 20, name 0 1 255 255 255"), std::string::npos) << row;
  for (int n = 0; n < 2; ++n) {
    const std::vector<uint8_t> c = copy(n);
    ASSERT_EQ(c.size(), 8192u);
    const ranking_row r = ranking_row_fetch(&c[164 + 12 * 19]), first = ranking_row_fetch(&c[164]);
    EXPECT_EQ(std::vector<uint8_t>(r.name, r.name + 5), (std::vector<uint8_t>{0, 1, 255, 255, 255})) << n;
    EXPECT_EQ(r.factory, 0);
    EXPECT_EQ(r.new_mark, 0);
    EXPECT_EQ(r.score, 0u);
    EXPECT_EQ(first.score, 1900u);
  }
  // The grid while the name is entered (its plate over the right screen), the table after it (the
  // new row's red bar on the right screen's last row): one of the captures that follow each log
  // line shows it (the frame rate, and so the frames the scripted presses fall on, varies).
  const std::string game_log = slurp(root / "game" / "GAMELOG.txt");
  auto shows = [&game_log](const std::string &after, const std::function<bool(const std::vector<uint8_t> &)> &check) {
    for (int n = 1; n <= 8; ++n) {
      std::vector<uint8_t> px;
      uint32_t w = 0, h = 0;
      const std::string file = capture_after(game_log, after, n, 1);
      if (!file.empty() && cap_read_png(file.c_str(), &px, &w, &h) == 0 && w == 640 && check(px)) return true;
    }
    return false;
  };
  auto rgb = [](const std::vector<uint8_t> &px, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
  };
  EXPECT_TRUE(shows("ranks in", [&rgb](const std::vector<uint8_t> &px) {
    int plate = 0;
    for (int x = 300; x < 340; ++x) plate += rgb(px, x, 440)[2] > rgb(px, x, 440)[0] + 30;  // bluish
    return plate > 30;
  })) << "the grid";
  EXPECT_TRUE(shows(": place ", [&rgb](const std::vector<uint8_t> &px) {
    int red = 0;
    for (int x = 300; x < 440; ++x) red += rgb(px, x, 80 + 36 * 9)[0] > 120 && rgb(px, x, 80 + 36 * 9)[1] < 80;
    return red > 20;
  })) << "the table";

  // A restart: the boot loads the pair and keeps the row.
  const std::vector<uint8_t> before = copy(0);
  const std::string again = run("restart", 900, "1", {}, "boot: done");
  EXPECT_NE(again.find("boot: done: game mode"), std::string::npos) << again;
  const std::vector<uint8_t> after = copy(0);
  ASSERT_EQ(after.size(), 8192u);
  EXPECT_TRUE(std::equal(after.begin() + 160, after.begin() + 440, before.begin() + 160));
}
}  // namespace
