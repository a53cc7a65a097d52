// Helpers for tests that run the program (or its companions) as child processes.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Waits for the child; its exit code, or -1 when it did not exit normally.
inline int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
