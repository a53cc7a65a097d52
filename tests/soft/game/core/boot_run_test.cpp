// The whole program's boot, headless, on the generated data set: with the board simulator on
// pseudo-terminals (bus, firmware, gun sensors, operator buttons), without boards on the fast
// clock (settings, power-on keys, the online client against the online double with the update
// from the CD or the double, the network error panel, the drive copy, the location registered at
// the game's start), and started from another folder. The boot
// screens are read from their draw trace (HB_TRACE_BOOT).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace fs = std::filesystem;

namespace {
struct tree {
  fs::path root;
  std::string log() const { return slurp(root / "game.txt") + slurp(root / "GAMELOG.txt"); }
};

// A data set from the data kit; `kit_env` are settings for the kit (DATAKIT_SETTINGS, HB_DRIVES,
// DATAKIT_ONLINE), `no_iob` the INI's "NOT_USE_IOB", `ini_extra` lines replacing those of their keys.
tree make_tree(const std::string &name, const std::string &kit_env, int no_iob, const std::string &ini_extra = "") {
  tree t{fs::current_path() / ("bootrun_" + name)};
  fs::remove_all(t.root);
  std::string cmd = kit_env + " HB_STATE_DIR='" + (t.root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" +
                    t.root.string() + "' > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string ini = slurp(t.root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB " + std::to_string(no_iob));
  std::istringstream extra(ini_extra);
  for (std::string line; std::getline(extra, line);)
    ini = std::regex_replace(ini, std::regex("(^|\n)" + line.substr(0, line.find(' ')) + " [^\n]*"), "$1");
  std::ofstream(t.root / "HALBERN.INI") << ini << ini_extra;
  program_in(t.root / "bin", HALBERN_BIN);
  return t;
}

// Runs the program of the tree from `cwd` (default its bin folder) until it exits, or, when
// `until` is given, until its log shows that text (then it is ended: the boot waits for ever
// there). The exit code, or -2 when it was ended, -3 when the text never came. With `end_signal`
// other than SIGKILL the program is sent that signal at the text and its own exit code returned.
// `steps` go to `sim` as the log shows them.
int run(const tree &t, std::vector<std::string> env, std::string until = "", const fs::path &cwd = {},
        int limit_s = 90, int end_signal = SIGKILL, const std::vector<run_step> &steps = {},
        const board_sim *sim = nullptr) {
  program_run p{t.root / "bin", t.root};
  p.cwd = cwd;
  p.env = {"HB_STATE_DIR=" + (t.root / "state").string(), "HB_TRACE_BOOT=1"};
  for (const std::string &e : env) p.env.push_back(e);
  p.steps = steps;
  p.until = until;
  p.sim = sim;
  p.end_signal = end_signal;
  p.limit_seconds = limit_s;
  const program_result r = run_program(p);
  if (!r.missing.empty()) return -3;
  if (!until.empty() && end_signal == SIGKILL) return -2;
  return r.status;
}

bool drawn(const std::string &log, const std::string &text) { return log.find("|" + text + "|") != std::string::npos; }
// The trace line of a drawn text: "BOOTDRAW <window> text <x> <y> <fg> <bg> |text|".
std::string draw_line(const std::string &log, const std::string &text) {
  size_t at = log.find("|" + text + "|");
  if (at == std::string::npos) return "";
  size_t start = log.rfind("BOOTDRAW", at);
  return log.substr(start, at - start);
}
std::vector<std::string> fast(std::vector<std::string> more = {}) {
  more.push_back("HB_CLOCK=fast");
  return more;
}

// The online client's settings: the tree's adapter record (or `adapters` written in its place)
// and the library pointed at the double (port 0: nothing listens).
std::vector<std::string> online_env(const tree &t, int port, const std::string &adapters = "") {
  fs::path file = t.root / "net" / "adapters.txt";
  if (!adapters.empty()) std::ofstream(file) << adapters;
  return {"HB_NET_ADAPTERS=" + file.string(), "HB_LUDNET_KEY_FILE=" + onlinesim_runner::fixture_key_file(),
          "HB_LUDNET_DIRECTORY_HOST=127.0.0.1", "HB_LUDNET_DIRECTORY_PORT=" + std::to_string(port ? port : 9),
          "HB_NVRAM_DIR=" + (t.root / "state" / "nvram").string()};
}
const char kLoopbackOnly[] = "ip=127.0.0.1 index=1 dhcp=1 dns=127.0.0.1\n";
}  // namespace

TEST(BootRun, WithTheBoardsTheBusComesUpTheIdIsComposedAndTheGameStarts) {
  tree t = make_tree("boards", "", 0);
  board_sim sim(t.root / "sim", IOBSIM_BIN, "press din0\n");
  std::vector<std::string> env = sim.env();
  env.push_back("HB_FRAMES=150");
  ASSERT_EQ(run(t, env), 0) << t.log();
  const std::string log = t.log();
  EXPECT_TRUE(drawn(log, "<<< IOB initialized check and wait. >>>"));
  EXPECT_TRUE(drawn(log, "<<< IOB inititalize completed. >>>"));
  EXPECT_NE(log.find("boot: machine id "), std::string::npos);
  EXPECT_EQ(log.find("(missing)"), std::string::npos);
  EXPECT_NE(log.find("boot: digital input 0 held: the machine id is shown"), std::string::npos);
  // Edition 0 by default: the variant decided at step 17 is 1 (no mirror), not the unset 0.
  EXPECT_NE(log.find("boot: done: game mode, reboot needed 0, check mode 0, variant 1"), std::string::npos);
  EXPECT_NE(log.find("main loop ended after 151 frames"), std::string::npos);
  EXPECT_EQ(log.find("5-1070-0000"), std::string::npos);  // the watchdog was armed after the boot, not fired
  // What the simulator saw: the "OHMIC SENSOR" thread's requests and the sound task's output
  // control 0, sent once the main board's queue was open.
  const std::string rec = sim.record();
  EXPECT_NE(rec.find("sensor requests"), std::string::npos) << rec;
  EXPECT_NE(rec.find("output 0"), std::string::npos) << rec;
}

TEST(BootRun, AMissingGunUnitShowsTheGunErrorUntilTestAndStartsTheTestMode) {
  tree t = make_tree("gun", "", 0);
  // The absent unit fails the driver after its reopens (some seconds after the boot's wait); TEST
  // is let go before the backup initialisation would see it held.
  board_sim sim(t.root / "sim", IOBSIM_BIN, "sensor_units 1\n");
  ASSERT_EQ(run(t, {"HB_FRAMES=20"}, "", {}, 90, SIGKILL,
                {{"|PRESS TEST BUTTON = MAIN MENU.|", "press test"}, {"boot: the gun error screen was left", "release test"}}, &sim),
            0)
      << t.log();
  const std::string log = t.log();
  EXPECT_TRUE(drawn(log, "GUN BOARD INITIALIZE ERROR."));
  EXPECT_TRUE(drawn(log, "2-1003-0006"));
  EXPECT_TRUE(drawn(log, "PRESS TEST BUTTON = MAIN MENU."));
  EXPECT_NE(log.find("boot: done: test mode, reboot needed 2"), std::string::npos) << log;
}

TEST(BootRun, ASilentBusStopsAtPleaseReboot) {
  tree t = make_tree("silent", "", 0);
  board_sim sim(t.root / "sim", IOBSIM_BIN, "silent 1\n");
  EXPECT_EQ(run(t, sim.env(), "|PLEASE REBOOT|"), -2) << t.log();
  const std::string log = t.log();
  EXPECT_TRUE(drawn(log, "<<< IOB inititalize fatal error. >>>"));
  EXPECT_TRUE(drawn(log, "I/O BOARD INITIALIZE FATAL ERROR."));
  EXPECT_TRUE(drawn(log, "2-1003-0000"));
}

TEST(BootRun, ADifferingGunBoardFirmwareIsDownloadedWithItsStatusesOnTheBootScreen) {
  tree t = make_tree("firmware", "", 0);
  board_sim sim(t.root / "sim", IOBSIM_BIN, "version gun 1.0.1\n");
  std::vector<std::string> env = sim.env();
  env.push_back("HB_FRAMES=10");
  ASSERT_EQ(run(t, env, "", {}, 150), 0) << t.log();
  const std::string log = t.log();
  EXPECT_TRUE(drawn(log, "I/O BOARD2 BIOS BAD"));
  EXPECT_TRUE(drawn(log, "START UPDATE BIOS"));
  EXPECT_TRUE(drawn(log, "NOW UPDATING I/O BOARD2 BIOS   "));
  EXPECT_TRUE(drawn(log, "DON'T TURN OFF POWER , WHILE UPDATING BIOS !!"));
  EXPECT_TRUE(drawn(log, "I/O BOARD2 BIOS UPDATE OK"));
  EXPECT_NE(draw_line(log, "I/O BOARD2 BIOS UPDATE OK").find(" 230 00FF00 "), std::string::npos);
  EXPECT_NE(log.find("boot: done: game mode"), std::string::npos);
}

TEST(BootRun, AMainBoardDownloadEndsTheBusAndAsksForThePowerOff) {
  tree t = make_tree("halt", "", 0);
  board_sim sim(t.root / "sim", IOBSIM_BIN, "version main 1.0.9\n");
  EXPECT_EQ(run(t, sim.env(), "|TURN OFF POWER.|", {}, 150), -2) << t.log();
  EXPECT_NE(t.log().find("IOB: bus halted"), std::string::npos);
  EXPECT_NE(draw_line(t.log(), "TURN OFF POWER.").find(" 270 0000FF "), std::string::npos);
}

TEST(BootRun, BothSettingsCopiesMissingWaitForServiceThenBothAreWritten) {
  tree t = make_tree("cfg_missing", "DATAKIT_SETTINGS=missing", 0);
  board_sim sim(t.root / "sim", IOBSIM_BIN);
  ASSERT_EQ(run(t, {"HB_FRAMES=10"}, "", {}, 90, SIGKILL,
                {{"|PRESS SERVICE BUTTON = CREATE NEW CONFIGRATION FILE.|", "press service0"},
                 {"boot: done", "release service0"}},
                &sim),
            0)
      << t.log();
  EXPECT_TRUE(drawn(t.log(), "CONFIGRATION FILE IS NOT FOUND."));
  EXPECT_TRUE(drawn(t.log(), "PRESS SERVICE BUTTON = CREATE NEW CONFIGRATION FILE."));
  for (int n = 0; n < 2; ++n)
    EXPECT_EQ(fs::file_size(t.root / "state" / "drive_c" / "J42" / ("GxJ42" + std::to_string(n) + ".CFG")), 8192u);
}

TEST(BootRun, WithoutBoardsTheSettingsRoadsNeedNoOperator) {
  struct cfg_case {
    const char *variant;
    const char *line;  // the screen's line, "" none
    const char *done;
  } cases[] = {
      {"defaults", "", "boot: done: test mode, reboot needed 1"},
      {"bad-crc-clock", "BOOKKEEP DATA BROKEN.", "boot: done: test mode, reboot needed 1"},
      {"copy1-bad", "", "boot: done: game mode, reboot needed 0"},
  };
  for (const cfg_case &c : cases) {
    SCOPED_TRACE(c.variant);
    tree t = make_tree(std::string("nob_") + c.variant, std::string("DATAKIT_SETTINGS=") + c.variant, 1);
    ASSERT_EQ(run(t, fast({"HB_FRAMES=5"})), 0) << t.log();
    const std::string log = t.log();
    EXPECT_NE(log.find(c.done), std::string::npos) << log;
    if (*c.line) {
      EXPECT_NE(draw_line(log, c.line).find(" 288 "), std::string::npos);
    }
    auto c0 = slurp(t.root / "state" / "drive_c" / "J42" / "GxJ420.CFG");
    EXPECT_EQ(c0.size(), 8192u);
    EXPECT_EQ(c0, slurp(t.root / "state" / "drive_c" / "J42" / "GxJ421.CFG"));
  }
}

TEST(BootRun, AnUnwritableDriveRaisesTheRepairFailure) {
  tree t = make_tree("cfg_ro", "DATAKIT_SETTINGS=bad-crc-ranking", 1);
  // The crash-safe write goes through "<copy>.TMP": a folder there makes every write fail.
  for (int n = 0; n < 2; ++n)
    fs::create_directories(t.root / "state" / "drive_c" / "J42" / ("GxJ42" + std::to_string(n) + ".CFG.TMP"));
  fs::create_directories(t.root / "cap");
  ASSERT_EQ(run(t, fast({"HB_FRAMES=30", "HB_DIALOG_TIMEOUT_MS=200", "HB_CAPTURE=" + (t.root / "cap").string()})), 0)
      << t.log();
  EXPECT_NE(t.log().find("2-1005-0002"), std::string::npos) << t.log();
  EXPECT_TRUE(fs::exists(t.root / "cap" / "dialog1_screen0.png"));
}

TEST(BootRun, PowerOnArrowKeysTurnOnTheCheckModeAndLeftAlsoTheMirrorFlipOff) {
  struct key_case {
    const char *keys;
    int window;  // where the boot draws
    bool no_mirror_line;
  } cases[] = {{"t0:LEFT:down", 0, true}, {"t0:RIGHT:down", 1, false}};
  for (const key_case &c : cases) {
    SCOPED_TRACE(c.keys);
    tree t = make_tree("keys", "", 1);
    ASSERT_EQ(run(t, fast({"HB_FRAMES=5", std::string("HB_KEYS=") + c.keys})), 0) << t.log();
    const std::string log = t.log();
    const std::string check = draw_line(log, "<<< PRODUCTION CHECK MODE ON >>>");
    ASSERT_FALSE(check.empty()) << log;
    EXPECT_EQ(check.rfind("BOOTDRAW " + std::to_string(c.window) + " text 16 ", 0), 0u) << check;
    EXPECT_NE(check.find(" 0000FF 000000 "), std::string::npos);  // red
    EXPECT_EQ(drawn(log, "<<< NOT MILLOR FLIP >>>"), c.no_mirror_line);
    EXPECT_NE(draw_line(log, "<<< IOB not use. >>>").find(" FFFFFF 000000 "), std::string::npos);  // white again
    EXPECT_EQ(occurrences(log, "BOOTDRAW " + std::to_string(1 - c.window) + " text 16 "), 0u);  // no log line there
    EXPECT_NE(log.find("reboot needed 2, check mode 1"), std::string::npos);
  }
}

TEST(BootRun, OnlineInJTheBootStatusDecidesThePanelAndAnInstalledUpdateCopiesTheDrive) {
  struct online_case {
    const char *name;
    const char *scenario;  // of the double ("tree:" the data set's); "" none (nothing listens)
    const char *adapters;  // "" the tree's adapter record
    const char *until;     // "" runs to the end
    const char *seen;
  } cases[] = {
      {"nonet", "", kLoopbackOnly, "", "network error panel 5-2000-0000 on boot window"},
      {"service", "directory_status_100.json", "", "", "network error panel 5-2002-0100 on boot window"},
      // The data kit's package on the CD-ROM drive; the real update installs it.
      {"update", "keepalive_ntp.json", "", "boot: new data installed", ""},
      {"nof", "keepalive_ntp.json", "", "boot: new data installed", ""},  // F: not mapped
      // No CD: the package the double lists is downloaded and installed.
      {"server", "tree:update/onlinesim_update.json", "", "boot: new data installed", ""},
  };
  for (const online_case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string drives = "C=" + (fs::current_path() / ("bootrun_online_" + std::string(c.name)) / "state" / "drive_c").string();
    std::string e = (fs::current_path() / ("bootrun_drives_" + std::string(c.name)) / "E").string();
    std::string f = (fs::current_path() / ("bootrun_drives_" + std::string(c.name)) / "F").string();
    fs::remove_all(fs::path(e).parent_path());
    const bool nof = std::string(c.name) == "nof";
    const std::string map = drives + ";E=" + e + (nof ? "" : ";F=" + f);
    const bool server = std::string(c.name) == "server";
    const std::string cd = server ? "" : "Q=" + (fs::path(e).parent_path() / "CD").string();
    tree t = make_tree(std::string("online_") + c.name,
                       "DATAKIT_ONLINE=1 HB_REGION=J HB_DRIVES='" + map + "' HB_CDROM='" + cd + "'", 1);
    onlinesim_runner sim;
    if (*c.scenario) {
      const std::string scn = c.scenario;
      const std::string path = scn.rfind("tree:", 0) == 0 ? (t.root / scn.substr(5)).string()
                                                          : onlinesim_runner::scenario_path(scn);
      ASSERT_TRUE(sim.start(path)) << sim.error();
    }
    std::vector<std::string> env = fast({"HB_FRAMES=5", "HB_REGION=J", "HB_DRIVES=" + map, "HB_CDROM=" + cd});
    for (const std::string &e : online_env(t, *c.scenario ? sim.port() : 0, c.adapters)) env.push_back(e);
    int r = run(t, env, c.until);
    const std::string log = t.log();
    EXPECT_EQ(r, *c.until ? -2 : 0) << log;
    EXPECT_TRUE(drawn(log, "<<< LUDNET Boot wait. >>>"));
    if (*c.seen) {
      EXPECT_NE(log.find(c.seen), std::string::npos) << log;
      continue;
    }
    if (nof) {
      EXPECT_TRUE(drawn(log, "DATA COPY TO DRIVE F: FAILED.")) << log;
      continue;
    }
    EXPECT_NE(log.find(server ? "update: decision 1" : "update: decision 2"), std::string::npos) << log;
    EXPECT_NE(log.find("update: hbupd_good.hbpack installed"), std::string::npos);
    // The installed package, its list over the cabinet list, and all of E: copied to F:.
    EXPECT_TRUE(fs::exists(fs::path(e) / "J42/hb_update/hbupd_good/hbupd_good.flst"));
    EXPECT_TRUE(fs::exists(fs::path(f) / "J42/hb_update/hbupd_good/extra/new_c.bin"));
    EXPECT_EQ(fs::file_size(fs::path(f) / "J42/J42_latest.flst"),
              fs::file_size(fs::path(e) / "J42/hb_update/hbupd_good/hbupd_good.flst"));
    EXPECT_EQ(log.find("network error panel"), std::string::npos);  // connected at once: no panel
    // The reboot notice in Japanese ("J"), after the drive copy.
    EXPECT_TRUE(drawn(log, "\x83""f\x81[\x83^\x82\xCC\x8DX\x90V\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD"));
    EXPECT_TRUE(fs::exists(fs::path(f) / "J42" / "data" / "sub" / "deep.bin"));
    EXPECT_FALSE(fs::exists(fs::path(f) / "J42" / ".hidden"));
    EXPECT_FALSE(fs::exists(fs::path(f) / "J42" / "link"));
    EXPECT_FALSE(drawn(log, "DATA COPY TO DRIVE F: FAILED."));
  }
}

TEST(BootRun, StartedFromAnotherFolderItFindsItsIniAndDataAndLogsABadValueOncePerLoad) {
  tree t = make_tree("elsewhere", "", 1, "FULLSCREEN x\n");
  ASSERT_EQ(run(t, fast({"HB_FRAMES=100", "HB_STATE_DIR=../state"}), "", t.root / "data"), 0) << t.log();
  const std::string log = t.log();
  EXPECT_EQ(log.find("5-10"), std::string::npos) << log;  // no data file went missing
  EXPECT_NE(log.find("main loop ended after 101 frames"), std::string::npos);
  EXPECT_GE(occurrences(log, "value \"x\" of FULLSCREEN"), 1u);
  EXPECT_LE(occurrences(log, "value \"x\" of FULLSCREEN"), 2u);  // the INI is read twice: before the boot and in it
  EXPECT_TRUE(fs::exists(t.root / "state" / "drive_c" / "J42" / "GxJ420.CFG"));  // "../state" from data/
}

TEST(BootRun, TheNetworkErrorPanelWaitsForTestOrService) {
  struct panel_case {
    const char *button;
    const char *done;
  } cases[] = {{"test", "boot: done: test mode"}, {"service0", "boot: done: game mode"}};
  for (const panel_case &c : cases) {
    SCOPED_TRACE(c.button);
    tree t = make_tree(std::string("panel_") + c.button, "DATAKIT_ONLINE=1 HB_REGION=J", 0);
    // Held once the panel is up (not at the backup initialisation), until the boot has ended.
    board_sim sim(t.root / "sim", IOBSIM_BIN);
    std::vector<std::string> env = {"HB_FRAMES=5", "HB_REGION=J"};
    for (const std::string &e : online_env(t, 0, kLoopbackOnly)) env.push_back(e);
    ASSERT_EQ(run(t, env, "", {}, 90, SIGKILL,
                  {{"network error panel 5-2000-0000 on boot window", std::string("press ") + c.button},
                   {"boot: done", std::string("release ") + c.button}},
                  &sim),
              0)
        << t.log();
    const std::string log = t.log();
    EXPECT_NE(log.find("network error panel 5-2000-0000 on boot window"), std::string::npos) << log;
    EXPECT_NE(log.find(c.done), std::string::npos) << log;
  }
}

TEST(BootRun, TheNetworkErrorPanelIsDrawnOnTheBootWindow) {
  struct panel_case {
    const char *name;
    const char *adapters;  // "" the tree's (the double is not there: the directory fails)
    const char *code;
  } cases[] = {{"panel2000", kLoopbackOnly, "5-2000-0000"}, {"panel2002", "", "5-2002-"}};
  for (const panel_case &c : cases) {
    SCOPED_TRACE(c.name);
    tree t = make_tree(c.name, "DATAKIT_ONLINE=1 HB_REGION=J", 1);
    fs::create_directories(t.root / "cap");
    std::vector<std::string> env = fast({"HB_FRAMES=5", "HB_REGION=J", "HB_CAPTURE=" + (t.root / "cap").string()});
    for (const std::string &e : online_env(t, 0, c.adapters)) env.push_back(e);
    ASSERT_EQ(run(t, env), 0) << t.log();
    const std::string log = t.log();
    ASSERT_NE(log.find(std::string("network error panel ") + c.code), std::string::npos) << log;
    // The first capture showing the panel: the boot window with its bitmap.
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    bool found = false;
    for (int n = 1; n < 400 && !found; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "boot%04d_window1.png", n);
      if (cap_read_png((t.root / "cap" / name).c_str(), &rgba, &w, &h) != 0) continue;
      const uint8_t *frame = &rgba[(200 * 640 + 100) * 4];
      found = frame[0] == 255 && frame[1] == 0 && frame[2] == 0;
    }
    ASSERT_TRUE(found) << "no capture shows the panel's red frame";
    auto px = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * 640 + x) * 4]; };
    EXPECT_EQ(px(530, 250)[0], 0) << "black inside";
    EXPECT_EQ(px(60, 60)[0], 0) << "nothing outside";
    int white_title = 0, red_code = 0, white_detail = 0, red_icon = 0, red_line = 0;
    for (int y = 124; y < 144; ++y)
      for (int x = 160; x < 528; ++x) white_title += px(x, y)[0] > 128 && px(x, y)[2] > 128;
    for (int y = 146; y < 162; ++y)
      for (int x = 160; x < 360; ++x) red_code += px(x, y)[0] > 128 && px(x, y)[2] < 64;
    for (int y = 176; y < 276; ++y)
      for (int x = 120; x < 520; ++x) white_detail += px(x, y)[0] > 128 && px(x, y)[2] > 128;
    for (int y = 120; y < 156; ++y)
      for (int x = 120; x < 152; ++x) red_icon += px(x, y)[0] > 128 && px(x, y)[2] < 64;
    for (int x = 116; x < 524; ++x) red_line += px(x, 169)[0] == 255 && px(x, 169)[2] == 0;
    EXPECT_GT(white_title, 50);
    EXPECT_GT(red_code, 30);
    EXPECT_GT(white_detail, 300);
    EXPECT_GT(red_icon, 100);
    EXPECT_EQ(red_line, 408);
  }
}

TEST(BootRun, OnlineWithTheDoubleTheClientConnectsAndTheGameWindowsOpen) {
  onlinesim_runner sim;
  ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("keepalive_ntp.json"), "online.jsonl")) << sim.error();
  tree t = make_tree("online_game", "DATAKIT_ONLINE=1 HB_REGION=J", 1);
  std::vector<std::string> env = fast({"HB_FRAMES=600", "HB_REGION=J"});  // past the boot load of the whole kit
  for (const std::string &e : online_env(t, sim.port())) env.push_back(e);
  ASSERT_EQ(run(t, env), 0) << t.log();
  const std::string log = t.log();
  EXPECT_NE(log.find("online client: connected"), std::string::npos) << log;
  EXPECT_EQ(log.find("network error panel"), std::string::npos) << log;
  EXPECT_NE(log.find("boot: done: game mode"), std::string::npos) << log;
  EXPECT_NE(log.find("main loop ended after 601 frames"), std::string::npos) << log;
  // The settings the main loop saved hold the adapter's and the directory's addresses.
  std::ifstream f(t.root / "state" / "drive_c" / "J42" / "GxJ420.CFG", std::ios::binary);
  std::vector<char> cfg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(cfg.size(), 8192u);
  EXPECT_STREQ(&cfg[3844 + 4], "10.0.0.2");
  EXPECT_STREQ(&cfg[3844 + 164], "127.0.0.2");
  EXPECT_EQ(cfg[3844], 1);
  auto rec = sim.records();
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(onlinesim_runner::json_string(rec[0], "path"), "/");
  EXPECT_EQ(onlinesim_runner::json_string(rec[0], "srcid"), "0100020000000001");
  // The location registered at the start of GAMEMAIN: the kit's shop name (katakana, the row-13
  // symbol and a kanji) in EUC-JP, the machine-id string, SETTING AREA 13 in area 2, shown.
  std::string regist;
  for (const std::string &r : rec) {
    const std::string body = onlinesim_runner::json_string(r, "body");
    if (body.find("<LocaInfo method=\"regist\"") != std::string::npos) regist = body;
  }
  EXPECT_NE(regist.find("<LocaInfo method=\"regist\" lc=\"\xA5\xB2\xA1\xBC\xA5\xE0\xAD\xA1\xB0\xA1\" "
                        "id=\"0100020000000001\" pf=\"13\" ar=\"2\" ud=\"0\"/>"),
            std::string::npos)
      << regist;
}
TEST(BootRun, ASigtermEndsABootThatWaitsForTheOperator) {
  tree t = make_tree("sigterm", "DATAKIT_SETTINGS=missing", 0);
  board_sim sim(t.root / "sim", IOBSIM_BIN);
  ASSERT_EQ(run(t, sim.env(), "|PRESS SERVICE BUTTON = CREATE NEW CONFIGRATION FILE.|", {}, 90, SIGTERM), 0) << t.log();
  const std::string log = t.log();
  EXPECT_NE(log.find("boot: ended by a close request at step 13"), std::string::npos) << log;
  EXPECT_NE(log.find("main loop ended after"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(t.root / "state" / "drive_c" / "J42" / "GxJ420.CFG"));  // nothing was created
}

// The cabinet variant the boot decides from the edition (and region and SPEC) mirrors screen 0
// only for variant 0: the loading text on screen 0 is screen 1's mirrored, or the same. One case a
// run, so that they can run side by side.
struct edition_case {
  const char *edition, *region, *letter;  // the region and the SPEC letter
  bool mirrored;
};
void edition_run(const edition_case &c) {
  const std::string name = std::string(c.edition) + c.region;
  tree t = make_tree("edition_" + name, "", 1);
  const fs::path cap = t.root / "cap";
  fs::create_directories(cap);
  ASSERT_EQ(run(t, fast({"HB_FRAMES=115", "HB_CAPTURE=" + cap.string(), "HB_CAPTURE_AT=90-114",
                         std::string("HB_EDITION=") + c.edition, std::string("HB_REGION=") + c.region,
                         std::string("HB_SPEC=") + c.letter})),
            0)
      << t.log();
  // The first captured pair that shows the text, read at its lit pixels on screen 1.
  int text = 0, same = 0, flipped = 0;
  for (int frame = 90; frame < 115 && text < 1000; frame++) {
    std::vector<uint8_t> px[2];
    uint32_t w = 0, h = 0;
    const auto png = [&](int s) { return cap / ("frame" + std::to_string(frame) + "_screen" + std::to_string(s) + ".png"); };
    if (cap_read_png(png(0).c_str(), &px[0], &w, &h) != 0 || cap_read_png(png(1).c_str(), &px[1], &w, &h) != 0) continue;
    auto lit = [&](int s, int x, int y) { return px[s][(static_cast<size_t>(y) * 640 + x) * 4] > 128; };
    text = same = flipped = 0;
    for (int y = 200; y < 280; y++)
      for (int x = 1; x < 639; x++) {
        if (!lit(1, x, y)) continue;
        text++;
        same += lit(0, x, y);
        flipped += lit(0, 639 - x, y) || lit(0, 640 - x, y) || lit(0, 638 - x, y);
      }
  }
  ASSERT_GT(text, 1000) << t.log();
  const std::string log = t.log();
  const size_t done = log.rfind("boot: done:");
  ASSERT_NE(done, std::string::npos) << log;
  EXPECT_NE(log.substr(done, log.find('\n', done) - done).find(c.mirrored ? ", variant 0" : ", variant 1"),
            std::string::npos)
      << log.substr(done, 100);
  EXPECT_GT(c.mirrored ? flipped : same, text * 9 / 10);
  EXPECT_LT(c.mirrored ? same : flipped, text * 9 / 10);
}

TEST(BootRunEdition, Edition0InJIsNotMirrored) { edition_run({"0", "J", "A", false}); }
TEST(BootRunEdition, Edition1InJIsMirrored) { edition_run({"1", "J", "A", true}); }
TEST(BootRunEdition, Edition2InKIsMirrored) { edition_run({"2", "K", "A", true}); }
TEST(BootRunEdition, Edition3InJIsNotMirrored) { edition_run({"3", "J", "A", false}); }
TEST(BootRunEdition, Edition4InJIsMirrored) { edition_run({"4", "J", "A", true}); }
