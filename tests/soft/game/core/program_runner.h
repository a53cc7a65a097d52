// Helpers for tests that run the program (or its companions) as child processes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts argv[0] in `dir` with its output in `out`, headless, with the extra environment; its pid.
inline pid_t spawn_program(const std::filesystem::path &dir, const std::filesystem::path &out,
                           const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("TSAN_OPTIONS", "report_thread_leaks=0", 1);
    for (const std::string &e : env) putenv(strdup(e.c_str()));
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(91);
  }
  return pid;
}

// Waits for the child; its exit code, or -1 when it did not exit normally.
inline int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program placed in `bin_dir` (a hard link, else a copy): it runs from its own folder, so the
// tree's "../HALBERN.INI" and "../data" are those beside bin_dir. The path of the placed program.
inline std::string program_in(const std::filesystem::path &bin_dir, const char *built) {
  std::filesystem::path to = bin_dir / "halbern";
  std::error_code ec;
  std::filesystem::create_directories(bin_dir, ec);
  std::filesystem::remove(to, ec);
  std::filesystem::create_hard_link(built, to, ec);
  if (ec) std::filesystem::copy_file(built, to, std::filesystem::copy_options::overwrite_existing, ec);
  return to.string();
}

// The whole file as text; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a shell command; its standard output and error, and the exit status.
inline std::string run_shell(const std::string &cmd, int *status) {
  std::string out;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Writes the data set into `root` with the kit, runs the game there headless for `frames` frames
// and returns what it printed followed by its log file; `status` is the game's exit status (or
// the kit's when it failed).
inline std::string run_headless(const std::filesystem::path &root, const char *datakit, const char *game, int frames,
                                int *status) {
  std::filesystem::remove_all(root);
  std::string out = run_shell(std::string("'") + datakit + "' --out '" + root.string() + "'", status);
  if (*status != 0) return out;
  std::filesystem::create_directories(root / "bin");
  std::filesystem::copy_file(game, root / "bin/halbern", std::filesystem::copy_options::overwrite_existing);
  // Leak reports of the child belong to the video drivers, not to what the tests look at.
  out = run_shell("cd '" + (root / "bin").string() + "' && env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                      "SDL_VIDEODRIVER=offscreen HB_CLOCK=fast HB_FRAMES=" + std::to_string(frames) +
                      " HB_STATE_DIR='" + (root / "state").string() + "' ./halbern",
                  status);
  // The data set's INI sends the log to LOG/GAMELOG.txt.
  return out + slurp(root / "bin/LOG/GAMELOG.txt");
}
// The board simulator on pseudo-terminals in `dir` (links bus.link and sensor.link), with a
// scenario when one is given and its record in rec.txt; ended when it goes out of scope.
struct board_sim {
  std::filesystem::path dir;
  pid_t pid = -1;
  board_sim(const std::filesystem::path &folder, const char *iobsim, const std::string &scenario = "") : dir(folder) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "io.scn") << scenario;
    pid = fork();
    if (pid == 0) {
      int fd = open((dir / "sim.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(iobsim, "iobsim", "--bus", (dir / "bus.link").c_str(), "--sensor", (dir / "sensor.link").c_str(),
            "--scenario", (dir / "io.scn").c_str(), "--record", (dir / "rec.txt").c_str(), "--seconds", "120",
            static_cast<char *>(nullptr));
      _exit(91);
    }
    for (int i = 0; i < 200 && !(std::filesystem::exists(dir / "bus.link") && std::filesystem::exists(dir / "sensor.link")); ++i)
      usleep(20000);
  }
  ~board_sim() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  board_sim(const board_sim &) = delete;
  board_sim &operator=(const board_sim &) = delete;
  std::vector<std::string> env() const {
    return {"HB_COM2=" + (dir / "bus.link").string(), "HB_COM1=" + (dir / "sensor.link").string()};
  }
  std::string record() const { return slurp(dir / "rec.txt"); }
};
