// The whole program against the board simulator: TEST in the attract opens the test mode; the
// operator goes through the menu, each editor and the shop-name grids (PNG captures of each),
// saves a changed DIFFICULTY in GAME OPTIONS and returns with GAME MODE; after a restart the
// settings pair still holds the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/os/drives.h"
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/update_kit.h"

namespace fs = std::filesystem;

namespace {
// The first key's frame: the boot's bus bring-up takes real time, so on a loaded machine the boot
// load (and TEST after it) ends some hundred frames later than on an idle one.
constexpr int kFirstKey = 1100;

// A key script by frame: each key goes down for one frame, two frames apart; named captures.
struct script {
  int frame;
  int first = 0;  // the first key's frame
  std::string keys;
  std::map<std::string, int> captures;
  void key(const std::string &k, int n = 1) {
    if (keys.empty()) first = frame;
    for (int i = 0; i < n; ++i) {
      keys += (keys.empty() ? "" : ",") + std::to_string(frame) + ":" + k + ":down," + std::to_string(frame + 1) + ":" +
              k + ":up";
      frame += 2;
    }
  }
  void wait(int n) { frame += n; }
  void capture(const std::string &name) {
    captures[name] = frame;
    frame += 1;
  }
  std::string capture_list() const {
    std::string s;
    for (const auto &[name, f] : captures) s += (s.empty() ? "" : ",") + std::to_string(f);
    return s;
  }
};

// The case's own name: each case has folders of its own, so that the cases can run side by side.
std::string case_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

class TestModeRun : public ::testing::Test {
 protected:
  fs::path root = fs::current_path() / ("testmode_run_" + case_name());
  std::string state = (fs::current_path() / ("testmode_run_state_" + case_name())).string();

  void SetUp() override {
    fs::remove_all(state);
    ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state, true), "");
  }

  // TEST on the main board once the boot load has ended (the attract then goes to the test mode,
  // some frames before the script's first key); the keys by frame from then on.
  std::string run(const std::string &name, const script &s, int frames, const std::vector<std::string> &extra = {}) {
    fs::path dir = root / name;
    fs::create_directories(dir / "png");
    board_sim sim(dir / "sim", IOBSIM_BIN);
    EXPECT_TRUE(fs::exists(dir / "sim" / "bus.link"));
    program_in(root / "bin", HALBERN_BIN);
    program_run p{root / "bin", dir};
    p.env = {"HB_STATE_DIR=" + state, "HB_REGION=J", "HB_FRAMES=" + std::to_string(frames), "HB_TRACE_FLOW=1",
             "HB_KEYS=" + s.keys, "HB_CAPTURE=" + (dir / "png").string(), "HB_CAPTURE_AT=" + s.capture_list()};
    for (const std::string &e : extra) p.env.push_back(e);
    p.steps = {{"arena bytes", tap("test")}};
    p.sim = &sim;
    const program_result r = run_program(p);
    EXPECT_EQ(r.problems(), "") << r.tail();
    // The test mode is there before the first key.
    const size_t at = r.log.find("TEST entered at frame ");
    EXPECT_NE(at, std::string::npos) << r.tail();
    if (at != std::string::npos) {
      EXPECT_LT(std::atoi(r.log.c_str() + at + 22), s.first) << "the keys came too early";
    }
    std::error_code ec;
    for (const auto &[shot, f] : s.captures) {
      fs::rename(dir / "png" / ("frame" + std::to_string(f) + "_screen0.png"), dir / "png" / (shot + ".png"), ec);
      fs::rename(dir / "png" / ("frame" + std::to_string(f) + "_screen1.png"), dir / "png" / (shot + "_screen1.png"), ec);
    }
    return r.log;
  }
};

TEST_F(TestModeRun, GameOptionsSavedInTheTestModeHoldAfterARestart) {
  script s;
  s.frame = kFirstKey + 50;  // the attract has gone to the test mode by then
  s.capture("menu");
  s.key("DOWN", 7);  // GAME MODE -> I/O CHECK -> ... SOUND OPTIONS
  s.key("LCONTROL");
  s.wait(3);
  s.capture("sound");
  s.key("LCONTROL");  // EXIT, nothing changed
  s.key("DOWN");
  s.key("LCONTROL");  // GAME OPTIONS
  s.wait(3);
  s.capture("game");
  s.key("DOWN");      // DIFFICULTY
  s.key("LCONTROL");  // 4:MIDIUM -> 5:MIDIUM HARD
  s.key("DOWN", 3);   // SHOP NAME
  s.key("LCONTROL");
  s.wait(3);
  s.capture("kana");
  s.key("SPACE");     // the kanji of the reading under the cursor
  s.wait(2);
  s.capture("kanji");
  s.key("RSHIFT");    // back to the kana page
  s.key("RCONTROL");  // the symbol pages
  s.wait(2);
  s.capture("symbols");
  s.key("RCONTROL");
  s.wait(2);
  s.capture("symbols2");
  s.key("RSHIFT");  // kana page
  s.key("RSHIFT");  // the entry ends
  s.wait(4);
  s.key("DOWN", 6);  // SAVE AND EXIT
  s.key("LCONTROL");
  s.wait(66);
  s.key("DOWN");
  s.key("LCONTROL");  // COIN OPTIONS
  s.wait(3);
  s.capture("coin");
  s.key("LCONTROL");
  s.key("DOWN");
  s.key("LCONTROL");  // RANKING DATA
  s.wait(3);
  s.capture("ranking");
  s.key("LCONTROL");
  s.key("DOWN");
  s.key("LCONTROL");  // BOOKKEEPING (off: the MENU page)
  s.wait(3);
  s.capture("bookkeeping");
  s.key("LCONTROL");
  s.key("DOWN");
  s.key("LCONTROL");  // CLOCK
  s.wait(3);
  s.capture("clock");
  s.key("LCONTROL");  // EXIT: "NOT SET" for 60 frames
  s.wait(64);
  s.key("DOWN");
  s.key("LCONTROL");  // ALL FACTORY SETTINGS
  s.wait(3);
  s.capture("factory");
  s.key("LCONTROL");  // NO
  s.wait(64);
  s.key("DOWN", 2);  // SYSTEM INFORMATION, GAME MODE
  s.key("LCONTROL");
  const int frames = s.frame + 30;
  std::string log = run("first", s, frames);
  ASSERT_NE(log.find("IOB: bus running"), std::string::npos) << log;
  ASSERT_NE(log.find("TEST enter state 0 cursor 0"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST open 7 GAME OPTIONS"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST GAME OPTIONS difficulty 3 area 13"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST save GAME OPTIONS 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("TEST save GAME OPTIONS 0"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST open 12 ALL FACTORY SETTINGS"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST open 24 GAME MODE"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST leave"), std::string::npos) << log;
  for (const char *shot : {"menu", "sound", "game", "kana", "kanji", "symbols", "symbols2", "coin", "ranking",
                           "bookkeeping", "clock", "factory"})
    EXPECT_TRUE(fs::exists(root / "first" / "png" / (std::string(shot) + ".png"))) << shot;

  // A restart on the fast clock (no boards): its boot loads the pair and its saves keep the change.
  std::string ini = slurp(root / "HALBERN.INI");
  ini.replace(ini.find("NOT_USE_IOB 0"), 13, "NOT_USE_IOB 1");
  std::ofstream(root / "HALBERN.INI") << ini;
  pid_t game = spawn_headless(root / "bin", root / "second.txt", {program_in(root / "bin", HALBERN_BIN)},
                     {"HB_STATE_DIR=" + state, "HB_REGION=J", "HB_FRAMES=120", "HB_CLOCK=fast"});
  ASSERT_EQ(wait_exit(game), 0) << slurp(root / "second.txt");
  setenv("HB_STATE_DIR", state.c_str(), 1);
  unsetenv("HB_DRIVES");
  os_drives_reload();
  ASSERT_EQ(cfg_load(), kCfgGood);
  EXPECT_EQ(cfg_get_game_options()[kOptDifficulty], 4);
  EXPECT_EQ(cfg_get_game_options()[kOptSettingArea], 13);
}

// ROM CHECK from the menu over the kit's trees on drives D:, E: and F: (F: missing a file): only
// D: is verified without TEST held, and it is good.
TEST_F(TestModeRun, RomCheckVerifiesDriveDFromTheMenu) {
  std::string drives = "C=" + state + "/drive_c";
  for (char letter : {'D', 'E', 'F'}) {
    const fs::path host = root / "drives" / std::string(1, letter);
    for (const auto &[rel, data] : upd_kit_rom_tree(letter, "missing-f")) {
      fs::create_directories((host / rel).parent_path());
      std::ofstream(host / rel, std::ios::binary).write(reinterpret_cast<const char *>(data.data()),
                                                        static_cast<std::streamsize>(data.size()));
    }
    drives += std::string(";") + letter + "=" + host.string();
  }
  // With four drives the settings pair lives on the second and the third.
  for (int n = 0; n < 2; ++n) {
    const std::string copy = "J42/GxJ42" + std::to_string(n) + ".CFG";
    fs::copy_file(fs::path(state) / "drive_c" / copy, root / "drives" / std::string(1, "DE"[n]) / copy,
                  fs::copy_options::overwrite_existing);
  }
  script s;
  s.frame = kFirstKey;
  s.key("DOWN", 4);  // GAME MODE -> I/O CHECK -> SCREEN CHECK -> COLOR CHECK -> ROM CHECK
  s.key("LCONTROL");
  s.wait(40);
  s.capture("rom");
  s.key("LCONTROL");  // the check has finished: EXIT
  const std::string log = run("rom", s, s.frame + 10, {"HB_DRIVES=" + drives});
  EXPECT_NE(log.find("TEST open 3 ROM CHECK"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST close 3 result 1"), std::string::npos) << log;
  // "OK" in green on the line of drive D: (y 160; the screen may be mirrored).
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(cap_read_png((root / "rom" / "png" / "rom.png").c_str(), &px, &w, &h), 0) << log;
  int green = 0;
  for (uint32_t y = 150; y < 190; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *p = &px[(y * w + x) * 4];
      green += p[1] > 150 && p[0] < 80 && p[2] < 80;
    }
  EXPECT_GT(green, 20);
}

// Production check mode (RIGHT held at the boot) lists VIDEO BOARD CHECK just above GAME MODE: its
// scene of the stage map and six soldiers under a white sky and fog, then back to the menu.
TEST_F(TestModeRun, VideoBoardCheckShowsItsSceneInProductionCheckMode) {
  script s;
  s.frame = kFirstKey;
  s.key("UP");  // GAME MODE -> VIDEO BOARD CHECK
  s.key("LCONTROL");
  s.wait(150);
  s.capture("video");
  s.key("LCONTROL");
  s.wait(4);
  s.capture("after");
  s.keys = "b2:RIGHT:down,b4:RIGHT:up," + s.keys;
  const std::string log = run("video", s, s.frame + 10);
  ASSERT_NE(log.find("check mode 1"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST open 23 VIDEO BOARD CHECK"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST close 23 result 1"), std::string::npos) << log;
  auto bright = [&](const char *shot, int screen) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    const fs::path png = root / "video" / "png" / (std::string(shot) + (screen == 0 ? ".png" : "_screen1.png"));
    if (cap_read_png(png.c_str(), &px, &w, &h) != 0) return -1;
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4 * 7) n += px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200;
    return n;
  };
  // The fogged scene is mostly white on both screens; the menu after it is not.
  for (int screen = 0; screen < 2; ++screen) {
    EXPECT_GT(bright("video", screen), 640 * 480 / 7 / 3) << screen;
    EXPECT_LT(bright("after", screen), 640 * 480 / 7 / 10) << screen;
  }
}
}  // namespace
