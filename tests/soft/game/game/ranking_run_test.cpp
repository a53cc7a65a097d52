// The whole program, headless, with the board simulator on pseudo-terminals, region U, on a
// settings pair whose ranking any game enters: one player's whole game, then the ranking entry
// where the player's gun shoots "A", "B" and END on the grid; the table shows the row, both
// settings copies hold it, and they still do after a restart. PNGs of the grid and the table.
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()},
                               {"HB_STATE_DIR=" + state, "DATAKIT_SETTINGS=ranking-low", "HB_REGION=U"});
    ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
    std::string ini = slurp(root / "HALBERN.INI");
    const size_t at = ini.find("NOT_USE_IOB 1");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 13, "NOT_USE_IOB 0");
    std::ofstream(root / "HALBERN.INI") << ini;
  }
  std::vector<uint8_t> copy(int n) const {
    std::ifstream f(root / "state" / "drive_c" / "J42" / ("GxJ42" + std::to_string(n) + ".CFG"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }

  // One run: the simulator takes the commands `script` gives as the log grows (appended to its
  // commands file); the program is asked to close once `script` returns true. The log.
  template <typename Script>
  std::string run(const std::string &name, int frames, const std::string &capture_at, Script script) {
    const fs::path dir = root / name;
    fs::create_directories(dir / "cap");
    const fs::path commands = dir / "commands.txt", bus = dir / "bus.link", sensor = dir / "sensor.link";
    std::ofstream(commands).close();
    pid_t sim = spawn_headless(dir, dir / "sim.txt",
                               {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                                commands.string(), "--seconds", "240"},
                               {});
    for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(bus)) << slurp(dir / "sim.txt");
    fs::remove_all(root / "bin" / "LOG");
    pid_t game = spawn_headless(root / "bin", dir / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                                {"HB_STATE_DIR=" + state, "HB_FRAMES=" + std::to_string(frames),
                                 "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string(), "HB_REGION=U",
                                 "HB_TRACE_FLOW=1", "HB_CAPTURE=" + (dir / "cap").string(),
                                 "HB_CAPTURE_AT=" + capture_at});
    int status = 0;
    bool closed = false;
    auto send = [&commands](const std::string &line) { std::ofstream(commands, std::ios::app) << line << "\n"; };
    while (waitpid(game, &status, WNOHANG) != game) {
      const std::string log = slurp(dir / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
      if (!closed && script(log, send)) closed = kill(game, SIGTERM) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    kill(sim, SIGTERM);
    wait_exit(sim);
    std::error_code ec;
    fs::copy_file(root / "bin" / "LOG" / "GAMELOG.txt", dir / "GAMELOG.txt", ec);
    return slurp(dir / "game.txt") + slurp(dir / "GAMELOG.txt");
  }
};

// A shot at a grid key: the gun moves there, the sight settles (strong smoothing), the trigger
// goes down and up.
void shot_at(const std::function<void(const std::string &)> &send, int x, int y) {
  const gun_at g = sensor_of(x, y);
  send("gunpos 0 " + std::to_string(g.x) + " " + std::to_string(g.y));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  send("press trigger0");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  send("release trigger0");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Captures every 20th frame where the entry comes (the boot's length varies): the frames are
// found by the capture lines that follow the entry's log lines.
std::string capture_list() {
  std::string s;
  for (int f = 1200; f <= 2800; f += 20) s += (s.empty() ? "" : ",") + std::to_string(f);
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
  int stage = 0;
  const std::string log = run("game", 4500, capture_list(),
                              [&stage](const std::string &log, const std::function<void(const std::string &)> &send) {
    if (stage == 0 && log.find("FLOW f=") != std::string::npos && log.find(" top=2 ") != std::string::npos) {
      send("coin 2");
      stage = 1;
    } else if (stage == 1 && log.find("credits=2") != std::string::npos) {
      send("press start0");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      send("release start0");
      stage = 2;
    } else if (stage == 2 && log.find("ranking: frame") != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the pack and the fade-in
      shot_at(send, 182, 96);   // A
      shot_at(send, 245, 96);   // B
      shot_at(send, 1176, 160);  // END
      stage = 3;
    } else if (stage == 3 && log.find(": place ") != std::string::npos) {
      stage = 4;
    } else if (stage == 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the table for a while
      send("press start0");  // ends it
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      send("release start0");
      stage = 5;
    } else if (stage == 5 && log.find(" top=2 ", log.find("place")) != std::string::npos) {
      return true;  // back in the attract
    }
    return false;
  });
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
  const std::string again = run("restart", 900, "1", [](const std::string &log, const std::function<void(const std::string &)> &) {
    return log.find("boot: done") != std::string::npos;
  });
  EXPECT_NE(again.find("boot: done: game mode"), std::string::npos) << again;
  const std::vector<uint8_t> after = copy(0);
  ASSERT_EQ(after.size(), 8192u);
  EXPECT_TRUE(std::equal(after.begin() + 160, after.begin() + 440, before.begin() + 160));
}
}  // namespace
