// The whole program, headless: single instance, the task trace of a run and its closing frame.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/model_kit.h"
#include "tools/datakit/settings_image.h"

namespace fs = std::filesystem;

namespace {
// An installed tree with an INI; the program runs from <root>/bin.
fs::path make_tree(const std::string &name, const std::string &ini) {
  fs::path root = fs::current_path() / name;
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  std::ofstream(root / "HALBERN.INI") << ini;
  fs::create_directories(root / "data/sound");  // a sound bank without sounds
  std::ofstream(root / "data/sound/manifest.txt") << "# no sounds\n";
  kit_write_model_tree(root / "data", kit_model_packs());  // the boot packs
  // A set-up settings pair on the default drive, so that the boot has no operator screen.
  const std::vector<fs::path> drives = {root / "state" / "drive_c"};
  for (int n = 0; n < 2; ++n) dk_settings_write(dk_settings_copy_path(drives, n), dk_settings_image({}));
  kit_write_anime_files(root / "data");                    // what the boot load reads
  return root;
}

pid_t spawn(const fs::path &root, const std::string &out, const std::vector<std::string> &env) {
  const std::string exe = program_in(root / "bin", HALBERN_BIN);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "bin").c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (root / "state").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL's and Mesa's drivers keep allocations to the end of the process; leaks are not this test's subject.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    for (auto &e : env) putenv(strdup(e.c_str()));
    execl(exe.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  return pid;
}

std::vector<std::string> tasks_of_pass(const std::string &log, int pass) {
  std::vector<std::string> names;
  std::regex line("TASK pass=" + std::to_string(pass) + " id=0x[0-9A-F]+ ([A-Z_/]+)");
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

std::string run_traced(const std::string &name, const std::string &ini, int frames,
                       std::vector<std::string> env = {"HB_CLOCK=fast"}) {
  fs::path root = make_tree(name, ini);
  std::string out = (root / "out.txt").string();
  env.push_back("HB_TRACE_TASKS=1");
  env.push_back("HB_FRAMES=" + std::to_string(frames));
  pid_t pid = spawn(root, out, env);
  EXPECT_EQ(wait_exit(pid), 0);
  return slurp(out);
}

TEST(Program, RunsTheTenTasksInIdOrderAndEndsThroughOneClosingFrame) {
  // The I/O boards are in use: real clock, so the bus keeps its timing.
  board_sim sim(fs::current_path() / "trace_sim", IOBSIM_BIN);
  std::string log = run_traced("trace", "FULLSCREEN 0\n", 100, sim.env());
  EXPECT_EQ(tasks_of_pass(log, 1), (std::vector<std::string>{"BOOT", "SYSTEM", "MOVIE", "KEYBOARD", "SOUND", "I/O",
                                                             "BOOKKEEP", "MESSAGE_LOOP"}));
  EXPECT_EQ(tasks_of_pass(log, 2), (std::vector<std::string>{"SYSTEM", "MOVIE", "GAMEMAIN", "KEYBOARD", "SOUND", "I/O",
                                                             "BOOKKEEP", "MESSAGE_LOOP"}));
  EXPECT_EQ(tasks_of_pass(log, 90).size(), 8u);  // BOOT has finished, DISP still waits
  std::vector<std::string> p91 = tasks_of_pass(log, 91);
  ASSERT_GE(p91.size(), 3u);
  EXPECT_EQ(p91[1], "DISP");
  EXPECT_EQ(log.find("id=0x2001 DISP"), log.find("TASK pass=91 id=0x2001 DISP") + 13);  // first run
  // The close came in frame 100; frame 101 is the one closing frame, and the last.
  EXPECT_FALSE(tasks_of_pass(log, 101).empty());
  EXPECT_TRUE(tasks_of_pass(log, 102).empty());
  for (const char *t : {"DISP", "SOUND", "SYSTEM", "KEYBOARD", "I/O", "BOOKKEEP", "MESSAGE_LOOP"})
    EXPECT_NE(log.find(std::string("TASK finish ") + t + "\n"), std::string::npos) << t;
  EXPECT_EQ(log.find("TASK finish GAMEMAIN"), std::string::npos);
  EXPECT_NE(log.find("TASK still linked GAMEMAIN"), std::string::npos);
  EXPECT_NE(log.find("main loop ended after 101 frames"), std::string::npos);
}

TEST(Program, WithoutIoBoardsTheIoTaskIsAbsent) {
  std::string log = run_traced("noiob", "FULLSCREEN 0\nNOT_USE_IOB 1\n", 20);
  EXPECT_EQ(tasks_of_pass(log, 2).size(), 7u);  // eight without DISP, less I/O
  EXPECT_EQ(log.find(" I/O"), std::string::npos);
}

TEST(Program, TheNetworkThreadStartsTheSocketLayerAndEnds) {
  std::string log = run_traced("lan", "FULLSCREEN 0\nNOT_USE_IOB 1\n", 10, {"HB_CLOCK=fast", "HB_TRACE_LAN=1"});
  EXPECT_NE(log.find("LAN status 1\n"), std::string::npos);
  EXPECT_NE(log.find("main loop ended after 11 frames"), std::string::npos);
}

TEST(Program, ASecondCopyEndsAtOnceWhileTheFirstRuns) {
  fs::path root = make_tree("single", "FULLSCREEN 0\nNOT_USE_IOB 1\n");
  std::vector<std::string> env = {"HB_FRAMES=45"};  // real clock: 1.5 s
  pid_t first = spawn(root, (root / "first.txt").string(), env);
  pid_t second = spawn(root, (root / "second.txt").string(), env);
  int second_code = wait_exit(second);
  int first_code = wait_exit(first);
  EXPECT_EQ(first_code, 0);
  EXPECT_EQ(second_code, 0);
  std::string a = slurp(root / "first.txt"), b = slurp(root / "second.txt");
  // Exactly one of them ran its frames; the other printed nothing.
  EXPECT_NE((a + b).find("main loop ended"), std::string::npos);
  EXPECT_TRUE(a.empty() != b.empty()) << "first: " << a << "\nsecond: " << b;
}
TEST(Program, AFrameLimitThatCannotBeReadStillEndsTheRun) {
  fs::path root = make_tree("badframes", "FULLSCREEN 0\nNOT_USE_IOB 1\n");
  pid_t pid = spawn(root, (root / "out.txt").string(), {"HB_FRAMES=abc", "HB_CLOCK=fast"});
  int status = -1;
  for (int i = 0; i < 1200 && status < 0; ++i) {  // 300 fast frames take a few seconds
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    else usleep(50000);
  }
  if (status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << "the run did not end by itself";
  EXPECT_NE(slurp(root / "out.txt").find("main loop ended"), std::string::npos);
}

// A virtual X server of one 1280x480 screen, as a cabinet's two monitors side by side.
struct x_server {
  pid_t pid = -1;
  std::string display;
  bool ready = false;  // it takes clients
  x_server() {
    if (std::system("command -v Xvfb >/dev/null && command -v xwininfo >/dev/null") != 0) return;
    // A server that announces itself but takes no client within a minute is started once more.
    for (int attempt = 0; attempt < 2 && !ready; ++attempt) {
      stop();
      start();
      for (int i = 0; i < 600 && !display.empty() && !(ready = accepts_clients()); ++i) usleep(100000);
    }
  }
  void start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x480x24", "-nolisten", "tcp",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);  // the display number once the server is ready
    close(fds[0]);
    display.clear();
    if (n > 0) display = ":" + std::string(buf, static_cast<size_t>(n - (buf[n - 1] == '\n')));
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  bool accepts_clients() const {
    return std::system(("DISPLAY=" + display + " xwininfo -root >/dev/null 2>&1").c_str()) == 0;
  }
  ~x_server() { stop(); }
  // "x,y" of each top-level window titled HALBERN, as the server has them.
  std::vector<std::string> game_windows() const {
    std::vector<std::string> out;
    FILE *p = popen(("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char line[512];
    std::regex geometry("\"HALBERN\".* 640x480\\+(-?[0-9]+)\\+(-?[0-9]+)");
    std::cmatch m;
    while (std::fgets(line, sizeof line, p))
      if (std::regex_search(line, m, geometry)) out.push_back(m[1].str() + "," + m[2].str());
    pclose(p);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(Program, TheGameWindowsSitSideBySideOnTwoMonitors) {
  x_server x;
  if (x.display.empty()) GTEST_SKIP() << "no Xvfb and xwininfo here";
  // The server is the machine's, not the program's: one that never takes a client is no verdict.
  if (!x.ready) GTEST_SKIP() << "the X server " << x.display << " took no client in two starts";
  fs::path root = make_tree("windows", "NOT_USE_IOB 1\n");  // FULLSCREEN and NR_SCREEN as shipped
  // The frame limit only bounds the run: it is ended once the windows are in place.
  pid_t pid = spawn(root, (root / "out.txt").string(), {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "HB_FRAMES=60000"});
  const std::vector<std::string> want = {"0,0", "640,0"};
  std::vector<std::string> seen;
  // The renderer places them when it starts, however late that is on a loaded machine; a run that
  // ends first, or that lasts past the test's own time limit, has failed.
  bool ended = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (seen != want && !ended && std::chrono::steady_clock::now() < give_up) {
    usleep(50000);
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
    seen = x.game_windows();
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(seen, want) << (ended ? "the program ended first\n" : "") << "server " << x.display
                        << (x.accepts_clients() ? " up" : " gone") << "\n" << slurp(root / "out.txt");
}

TEST(Program, AStateFolderThatCannotBeUsedIsAnErrorNotAnotherCopy) {
  fs::path root = make_tree("nostate", "FULLSCREEN 0\nNOT_USE_IOB 1\n");
  std::ofstream(root / "state_is_a_file") << "x";
  pid_t pid = spawn(root, (root / "out.txt").string(),
                    {"HB_FRAMES=30", "HB_STATE_DIR=" + (root / "state_is_a_file").string()});
  EXPECT_NE(wait_exit(pid), 0);
  const std::string out = slurp(root / "out.txt");
  EXPECT_NE(out.find("the state folder cannot be used"), std::string::npos) << out;
  EXPECT_NE(out.find("state_is_a_file"), std::string::npos) << out;
}
}  // namespace
