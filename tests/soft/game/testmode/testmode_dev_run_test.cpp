// The developer program and the shipped one, whole, against the board simulator: the main menu
// lists the developer menus and CHECKERS only in the developer program; from CHECKERS the model,
// stage and texture checkers open and close, and their screens are read back from PNG captures.
// Every input goes to the simulator once the program's log shows the step before it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 3000;  // only a bound: the run ends once its last step is seen

struct step {
  std::string wait;     // text the log shows (after the previous step's match)
  std::string command;  // then sent to the simulator
};

class DevRun : public ::testing::Test {
 protected:
  fs::path root;
  std::string state;
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root = fs::current_path() / ("dev_run_" + name);
    state = (root / "state").string();
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()}, {"HB_STATE_DIR=" + state});
    ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
    std::string ini = slurp(root / "HALBERN.INI");
    const size_t at = ini.find("NOT_USE_IOB 1");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 13, "NOT_USE_IOB 0");
    std::ofstream(root / "HALBERN.INI") << ini;
  }

  // Runs `program` with the simulator; each step's command is appended to the simulator's
  // commands file once the log shows the step's text, and the program is asked to close once the
  // last step's text is seen. The program's output and its log (the capture lines among the log's).
  std::string run(const char *program, const std::vector<step> &steps, const std::string &captures) {
    const fs::path commands = root / "commands.txt";
    std::ofstream(commands).close();
    const fs::path bus = root / "bus.link", sensor = root / "sensor.link";
    pid_t sim = spawn_headless(root, root / "sim.txt",
                               {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                                commands.string(), "--seconds", "280"},
                               {});
    for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(bus)) << slurp(root / "sim.txt");
    fs::create_directories(root / "png");
    std::vector<std::string> env = {"HB_STATE_DIR=" + state, "HB_REGION=J", "HB_FRAMES=" + std::to_string(kFrames),
                                    "HB_TRACE_FLOW=1", "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()};
    if (!captures.empty()) {
      env.push_back("HB_CAPTURE=" + (root / "png").string());
      env.push_back("HB_CAPTURE_AT=" + captures);
    }
    const fs::path out = root / "game.txt", log_file = root / "bin" / "LOG" / "GAMELOG.txt";
    fs::remove_all(root / "bin" / "LOG");
    pid_t game = spawn_headless(root / "bin", out, {program_in(root / "bin", program)}, env);
    size_t taken = 0, from = 0;
    bool closed = false;
    int status = 0;
    while (waitpid(game, &status, WNOHANG) != game) {
      const std::string log = slurp(out) + slurp(log_file);
      while (taken < steps.size()) {
        const size_t at = log.find(steps[taken].wait, from);
        if (at == std::string::npos) break;
        from = at + steps[taken].wait.size();
        if (!steps[taken].command.empty()) std::ofstream(commands, std::ios::app) << steps[taken].command << "\n";
        taken++;
      }
      if (taken == steps.size() && !closed) closed = kill(game, SIGTERM) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (taken < steps.size()) ADD_FAILURE() << "the run ended before its log showed \"" << steps[taken].wait << "\"";
    kill(sim, SIGTERM);
    wait_exit(sim);
    return slurp(out) + slurp(log_file);
  }

  // The last capture of `screen` the log lists after `after` and before `before` (a page open
  // for some frames by then); empty when none.
  std::string capture_between(const std::string &log, const std::string &after, const std::string &before,
                              int screen) const {
    const size_t a = log.find(after);
    const size_t b = a == std::string::npos ? a : log.find(before, a);
    const std::string tail = "_screen" + std::to_string(screen) + ".png";
    std::string found;
    for (size_t at = a == std::string::npos ? a : log.find("capture: ", a); at != std::string::npos && at < b;
         at = log.find("capture: ", at + 1)) {
      const size_t end = log.find('\n', at);
      const std::string path = log.substr(at + 9, end - at - 9);
      if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) found = path;
    }
    return found;
  }
};

struct picture {
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  bool load(const std::string &path) { return !path.empty() && cap_read_png(path.c_str(), &px, &w, &h) == 0 && w == 640; }
  uint32_t at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4;
    return static_cast<uint32_t>(px[i]) << 16 | static_cast<uint32_t>(px[i + 1]) << 8 | px[i + 2];
  }
  // Pixels in the rectangle matching a test.
  template <typename F>
  int count(int x0, int y0, int x1, int y1, F f) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += f(at(x, y));
    return n;
  }
};
bool near(uint32_t c, uint32_t want, int tol = 12) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>(c >> s & 255) - static_cast<int>(want >> s & 255)) > tol) return false;
  return true;
}
bool reddish(uint32_t c) { return (c >> 16 & 255) > 0xC0 && (c >> 8 & 255) < 0x50 && (c & 255) < 0x50; }
bool yellowish(uint32_t c) { return (c >> 16 & 255) > 0xC0 && (c >> 8 & 255) > 0xC0 && (c & 255) < 0x50; }
bool greenish(uint32_t c) { return (c >> 16 & 255) < 0x50 && (c >> 8 & 255) > 0xC0 && (c & 255) < 0x50; }

// `count` next-item presses from cursor `from` in a list of `to` entries, each released once its
// cursor's trace is seen; the switches alternate, so that every press is an edge the program sees
// (the other switch's press was seen after this one's release was sent).
std::vector<step> walk_to(std::vector<step> s, const std::string &seen, int from, int to, int count, const char *what,
                          int &parity) {
  for (int i = 1; i <= count; i++) {
    const char *sw = parity++ % 2 ? "trigger0" : "test";
    s.push_back({i == 1 ? seen : std::string(), std::string("press ") + sw});
    s.push_back({std::string(what) + std::to_string((from + i) % to) + "\n", std::string("release ") + sw});
  }
  return s;
}

TEST_F(DevRun, TheDeveloperProgramListsItsMenusAndOpensTheCheckers) {
  int parity = 1;  // the first move by trigger0: TEST was the last switch pressed
  std::vector<step> s = {{"arena bytes", "press test"}, {"TEST enter state", "release test"}};
  // The main menu from GAME MODE (24): every entry in turn, the developer ones too, up to CHECKERS.
  s = walk_to(s, "menu state 3 cursor 24\n", 24, 25, 22, "menu state 3 cursor ", parity);
  s.push_back({"", "press start0"});
  s.push_back({"TEST open 21 CHECKERS", "release start0"});
  // CHECKERS starts on EXIT (10); six items on is the model checker.
  s = walk_to(s, "TEST checkers cursor 10\n", 10, 11, 6, "TEST checkers cursor ", parity);
  const char *exec[2] = {"service0", "start0"};
  int e = 0;
  const char *pages[3] = {"Model   Check", "Stage   Check", "Texture Check"};
  for (int p = 0; p < 3; p++) {
    const std::string cap = pages[p];
    if (p) s = walk_to(s, "", 5 + p - 1, 11, 1, "TEST checkers cursor ", parity);
    s.push_back({"", std::string("press ") + exec[e % 2]});
    s.push_back({"TEST checkers open " + cap, std::string("release ") + exec[e++ % 2]});
    s.push_back({"TEST checkers " + cap + " shown", "press start2"});
    s.push_back({"TEST checkers close " + cap, "release start2"});
  }
  // On to EXIT and back to the main menu.
  s = walk_to(s, "", 7, 11, 3, "TEST checkers cursor ", parity);
  s.push_back({"", std::string("press ") + exec[e % 2]});
  s.push_back({"TEST close 21 result", std::string("release ") + exec[e % 2]});

  std::string frames;
  for (int f = 100; f < kFrames; f += 10) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  const std::string log = run(HALBERN_DEV_BIN, s, frames);
  for (int c = 14; c <= 21; c++) EXPECT_NE(log.find("menu state 3 cursor " + std::to_string(c) + "\n"), std::string::npos) << c;
  EXPECT_NE(log.find("TEST close 21 result 1"), std::string::npos) << "EXIT back to the main menu";

  // The model checker: the grey clear colour, the green header line ending at x 635, the yellow
  // exit line at cell 0,5.
  picture model;
  ASSERT_TRUE(model.load(capture_between(log, "checkers open Model   Check", "checkers close Model", 0))) << log;
  EXPECT_TRUE(near(model.at(200, 40), 0x808080)) << std::hex << model.at(200, 40);
  EXPECT_GT(model.count(0, 300, 640, 480, [](uint32_t c) { return near(c, 0xF0F0F0, 20); }), 200) << "the grid";
  EXPECT_GT(model.count(440, 0, 636, 20, greenish), 10);
  EXPECT_GT(model.count(0, 80, 140, 96, yellowish), 20);
  // The stage checker: the stage list with "STAGE01" red at cell 30,8 and the next one white.
  picture stage;
  ASSERT_TRUE(stage.load(capture_between(log, "checkers open Stage   Check", "checkers close Stage", 0))) << log;
  EXPECT_GT(stage.count(240, 128, 300, 144, reddish), 20);
  EXPECT_EQ(stage.count(240, 144, 300, 160, reddish), 0);
  EXPECT_GT(stage.count(240, 144, 300, 160, [](uint32_t c) { return near(c, 0xFFFFFF, 40); }), 20);
  // The texture checker: its own clear colour, the first loaded pack's first texture (the kit's
  // red sight) drawn at the centre, the figures from cell 0,23.
  picture tex;
  ASSERT_TRUE(tex.load(capture_between(log, "checkers open Texture Check", "checkers close Texture", 0))) << log;
  EXPECT_TRUE(near(tex.at(4, 470), 0x7090A0)) << std::hex << tex.at(4, 470);
  EXPECT_GT(tex.count(288, 208, 352, 272, reddish), 50);
  EXPECT_EQ(tex.count(100, 150, 250, 300, reddish), 0);
  EXPECT_GT(tex.count(0, 368, 200, 384, [](uint32_t c) { return near(c, 0xFFFFFF, 40); }), 20);
  std::error_code ec;
  fs::copy_file(capture_between(log, "checkers open Model   Check", "checkers close Model", 0), root / "model.png", ec);
  fs::copy_file(capture_between(log, "checkers open Stage   Check", "checkers close Stage", 0), root / "stage.png", ec);
  fs::copy_file(capture_between(log, "checkers open Texture Check", "checkers close Texture", 0), root / "texture.png", ec);
  fs::remove_all(root / "png", ec);
}

TEST_F(DevRun, TheShippedProgramListsNoneOfThem) {
  const std::vector<step> s = {{"arena bytes", "press test"},
                               {"TEST enter state", "release test"},
                               {"menu state 3 cursor 24\n", "press trigger1"},  // one up from GAME MODE
                               {"menu state 3 cursor ", "release trigger1"}};
  const std::string log = run(HALBERN_BIN, s, "");
  const size_t up = log.rfind("menu state 3 cursor ");
  ASSERT_NE(up, std::string::npos);
  EXPECT_EQ(log.substr(up, log.find('\n', up) - up), "menu state 3 cursor 13") << "14 to 23 are not listed";
  EXPECT_EQ(log.find("checkers"), std::string::npos);
}

}  // namespace
