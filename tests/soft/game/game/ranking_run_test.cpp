// The whole program, headless, with the board simulator on pseudo-terminals, region U, on a
// settings pair whose ranking any game enters: one player's game started past the route's last
// stage (HB_ROUTE_START), so the game result follows the entry; the ranking entry where the
// player's gun shoots "A", "B" and END on the grid; the table shows the row and both settings
// copies hold it; after the game end the attract's ranking page shows it. PNGs of the grid, the
// table and the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/ranking_default.h"
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
// The gun's sensor reading (0..255 on each axis, straight onto the 1280 x 480 screens) at a point.
std::string gun_at(int x, int y) {
  return "gunpos 0 " + std::to_string((x * 255 + 640) / 1280) + " " + std::to_string((y * 255 + 240) / 480);
}

// First line holding `text`; "" when none.
std::string line_with(const std::string &log, const std::string &text, size_t from = 0) {
  const size_t at = log.find(text, from);
  if (at == std::string::npos) return "";
  const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  return log.substr(start, log.find('\n', at) - start);
}

// A shot at a grid key, again until the log shows the key taken: the gun moves there, the sight
// settles (strong smoothing) for a captured frame, the trigger goes down and up.
run_step shot_at(const std::string &after, int x, int y, int code) {
  return {after, gun_at(x, y) + "\nwait_sensor 4\n" + captures(1) + "\n" + tap("trigger0"),
          "shoots key " + std::to_string(code) + "\n"};
}

// Captures every 10th frame: the frames that show a screen are found by the capture lines that
// follow its log lines.
std::string capture_list() {
  std::string s;
  for (int f = 400; f <= 3000; f += 10) s += (s.empty() ? "" : ",") + std::to_string(f);
  return s;
}

// The file of the n-th capture of screen 1 logged after `text`.
std::string capture_after(const std::string &log, const std::string &text, int n) {
  const std::string tail = "_screen1.png";
  size_t at = log.find(text);
  for (int k = 0; at != std::string::npos;) {
    at = log.find("capture: ", at + 1);
    if (at == std::string::npos) break;
    const std::string line = line_with(log, "capture: ", at);
    if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 && ++k == n)
      return line.substr(line.find("capture: ") + 9);
  }
  return "";
}

using picture = std::vector<uint8_t>;  // 640 x 480 RGBA

std::array<int, 3> rgb(const picture &px, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

// The pixels of a table row's name (x 120..199 of the right screen, the row's 20 lines) that are
// white or yellow text.
std::vector<bool> name_ink(const picture &px, int row) {
  const int y0 = 80 + 36 * (row % 10) - 10;
  std::vector<bool> ink;
  for (int y = y0; y < y0 + 20; ++y)
    for (int x = 120; x < 200; ++x) ink.push_back(rgb(px, x, y)[0] > 200 && rgb(px, x, y)[1] > 200);
  return ink;
}
bool any_ink(const std::vector<bool> &ink) { return std::find(ink.begin(), ink.end(), true) != ink.end(); }

// How many pixels two rows' name ink differs in.
int pixels_apart(const std::vector<bool> &a, const std::vector<bool> &b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(RankingRun, AGameEntersItsTeamNameSavesItAndTheAttractShowsIt) {
  const fs::path root = fs::current_path() / "ranking_run";
  const std::string state = (root / "state").string();
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state, true, {"DATAKIT_SETTINGS=ranking-low", "HB_REGION=U"}), "");
  // Coins, START; in the entry a shot at the first dog tag; START through the game result until
  // the ranking entry has started; A, B and END; the table for a while, then START again and
  // again: it ends the table and the ending, then passes the movie, the page and the board of the
  // attract's first cycle up to the second cycle's ranking page.
  const std::string tag = gun_at(138, 165) + "\n" + tap("trigger0") + "\n" + tap("start0");
  const std::vector<run_step> steps = {{"arena bytes", "coin 2"},
                                       {"credits=2", tap("start0"), " top=4 sub=1 "},
                                       {"", tag, "ranking: frame"},
                                       shot_at("ranks in", 182, 96, 0),
                                       shot_at("", 245, 96, 1),
                                       shot_at("", 1176, 160, 53),
                                       {": place ", captures(3)},
                                       {"", tap("start0"), " top=3 sub=12 "},
                                       {"", captures(3)}};
  const fs::path dir = root / "game";
  fs::create_directories(dir / "cap");
  board_sim sim(dir / "sim", IOBSIM_BIN);
  program_in(root / "bin", HALBERN_BIN);
  program_run p{root / "bin",
                dir,
                {"HB_STATE_DIR=" + state, "HB_FRAMES=3000", "HB_REGION=U", "HB_TRACE_FLOW=1", "HB_ROUTE_START=12",
                 "HB_CAPTURE=" + (dir / "cap").string(), "HB_CAPTURE_AT=" + capture_list()},
                steps,
                "",
                &sim};
  p.end_after_steps = true;
  const program_result r = run_program(p);
  ASSERT_EQ(r.problems(), "") << r.tail();

  // A game without stages scores 0: the 20th place, the old 20th row (also 0) gone.
  EXPECT_NE(r.log.find("team score 0 ranks in"), std::string::npos) << r.tail();
  const std::string row = line_with(r.log, ": place ");
  EXPECT_NE(row.find("place 20, name 0 1 255 255 255"), std::string::npos) << row;
  for (int n = 0; n < 2; ++n) {
    std::ifstream f(root / "state" / "drive_c" / "J42" / ("GxJ42" + std::to_string(n) + ".CFG"), std::ios::binary);
    const std::vector<uint8_t> c{std::istreambuf_iterator<char>(f), {}};
    ASSERT_EQ(c.size(), 8192u);
    const ranking_row last = ranking_row_fetch(&c[164 + 12 * 19]), first = ranking_row_fetch(&c[164]);
    EXPECT_EQ(std::vector<uint8_t>(last.name, last.name + 5), (std::vector<uint8_t>{0, 1, 255, 255, 255})) << n;
    EXPECT_EQ(last.factory, 0);
    EXPECT_EQ(last.new_mark, 0);
    EXPECT_EQ(last.score, 0u);
    EXPECT_EQ(first.score, 1900u);
  }

  // The grid while the name is entered (its plate over the right screen), the table after it (the
  // new row's red bar on the right screen's last row), the attract's page: the first of the
  // captures after each log line that shows it (presses fall on frames the machine's load picks).
  auto first_showing = [&r](const std::string &after, const std::function<bool(const picture &)> &check) {
    for (int n = 1; n <= 8; ++n) {
      picture px;
      uint32_t w = 0, h = 0;
      const std::string file = capture_after(r.log, after, n);
      if (!file.empty() && cap_read_png(file.c_str(), &px, &w, &h) == 0 && w == 640 && h == 480 && check(px)) return px;
    }
    return picture{};
  };
  EXPECT_FALSE(first_showing("ranks in", [](const picture &px) {
                 int plate = 0;
                 for (int x = 300; x < 340; ++x) plate += rgb(px, x, 440)[2] > rgb(px, x, 440)[0] + 30;  // bluish
                 return plate > 30;
               }).empty())
      << "the grid";
  const picture table = first_showing(": place ", [](const picture &px) {
    int red = 0;
    for (int x = 300; x < 440; ++x) red += rgb(px, x, 80 + 36 * 9)[0] > 120 && rgb(px, x, 80 + 36 * 9)[1] < 80;
    return red > 20 && any_ink(name_ink(px, 19));  // faded in
  });
  ASSERT_FALSE(table.empty()) << "the table";
  // The page's 20th name is the table's ("AB"), not the 19th row's ("SH"): of about 300 pixels of
  // ink, the edges differ over the bar's red and the page's ground.
  const picture page = first_showing(" top=3 sub=12 ", [](const picture &px) {
    return any_ink(name_ink(px, 18));
  });
  ASSERT_FALSE(page.empty()) << "the attract's page";
  EXPECT_LE(pixels_apart(name_ink(page, 19), name_ink(table, 19)), 60);
  EXPECT_GE(pixels_apart(name_ink(page, 19), name_ink(page, 18)), 150);
}
}  // namespace
