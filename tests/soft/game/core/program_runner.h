// Helpers for tests that run the program (or its companions) as child processes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Starts a program in `dir` with its output into `out`, headless (offscreen video, dummy audio,
// no leak reports), with extra environment entries; the child's pid.
inline pid_t spawn_headless(const std::filesystem::path &dir, const std::filesystem::path &out,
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
    const char *tsan = getenv("TSAN_OPTIONS");  // keeps the run's suppressions of the graphics driver
    setenv("TSAN_OPTIONS", (std::string(tsan ? tsan : "") + " report_thread_leaks=0").c_str(), 1);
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

// How often `what` stands in `text`.
inline size_t occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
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
// scenario when one is given and its record in rec.txt; ended when it goes out of scope. Lines
// given to send() run as they come (its commands file).
struct board_sim {
  std::filesystem::path dir;
  pid_t pid = -1;
  board_sim(const std::filesystem::path &folder, const char *iobsim, const std::string &scenario = "") : dir(folder) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "io.scn") << scenario;
    std::ofstream(dir / "commands.txt").close();
    pid = fork();
    if (pid == 0) {
      int fd = open((dir / "sim.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(iobsim, "iobsim", "--bus", (dir / "bus.link").c_str(), "--sensor", (dir / "sensor.link").c_str(),
            "--scenario", (dir / "io.scn").c_str(), "--record", (dir / "rec.txt").c_str(), "--commands",
            (dir / "commands.txt").c_str(), "--seconds", "1800", static_cast<char *>(nullptr));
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
  std::string output() const { return slurp(dir / "sim.out"); }
  // Command lines for the simulator ('\n' between them), run in order as it reads them.
  void send(const std::string &lines) const {
    if (!lines.empty()) std::ofstream(dir / "commands.txt", std::ios::app) << lines << "\n";
  }
};

// A tree for whole-program runs in `root`: the kit's data set (`kit_env`: the kit's settings, such
// as DATAKIT_EVENT_MODE=n), the INI with the boards in use when `boards` (else as the kit writes
// it) and root/bin for the program; empty, or what went wrong.
inline std::string make_program_tree(const std::filesystem::path &root, const char *datakit, const std::string &state,
                                     bool boards, const std::vector<std::string> &kit_env = {}) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "bin");
  std::vector<std::string> env = {"HB_STATE_DIR=" + state};
  env.insert(env.end(), kit_env.begin(), kit_env.end());
  if (wait_exit(spawn_headless(root, root / "datakit.txt", {datakit, "--out", root.string()}, env)) != 0)
    return "the kit failed: " + slurp(root / "datakit.txt");
  if (!boards) return "";
  std::string ini = slurp(root / "HALBERN.INI");
  const size_t at = ini.find("NOT_USE_IOB 1");
  if (at == std::string::npos) return "the kit's INI has no NOT_USE_IOB 1";
  ini.replace(at, 13, "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;
  return "";
}

// The frames of the captures in `dir` (frame<N>_screen0.png), in order.
inline std::vector<int> captured_frames(const std::filesystem::path &dir) {
  std::vector<int> frames;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("frame", 0) == 0 && n.size() > 16 && n.compare(n.size() - 12, 12, "_screen0.png") == 0)
      frames.push_back(std::atoi(n.c_str() + 5));
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

// One step of a log-driven run: once the program's log shows `text` (after the place where the
// step before found its own; empty: at once), the lines of `send` go to the board simulator in
// order; a line "log TEXT" holds the lines after it until the log shows TEXT (looked for after the
// step's place and after every "log" line before it). With `again_until`, the lines are sent
// again until the log shows that text after the step's place (the next step looks after it).
// The next step waits for the last line.
struct run_step {
  std::string text;
  std::string send;
  std::string again_until;
  run_step(std::string t, std::string s = "", std::string again = "")
      : text(std::move(t)), send(std::move(s)), again_until(std::move(again)) {}
};

// The log name of a simulator switch under HB_IO_TRACE ("I/O: switch 1", "I/O: test").
inline std::string io_switch_name(const std::string &sw) {
  auto digit = [&](size_t at) { return sw.size() > at ? std::atoi(sw.c_str() + at) : 0; };
  if (sw == "test") return "I/O: test";
  if (sw.rfind("service", 0) == 0) return "I/O: service " + std::to_string(digit(7));
  if (sw.rfind("start", 0) == 0) return "I/O: switch " + std::to_string(2 * digit(5));
  if (sw.rfind("trigger", 0) == 0) return "I/O: switch " + std::to_string(2 * digit(7) + 1);
  return "I/O: switch " + std::to_string(digit(3));  // dinN
}
// Held down until the program's frame has seen it down, then let go until it has seen it up: a
// press the program takes once at any frame rate.
inline std::string hold(const std::string &sw) { return "press " + sw + "\nlog " + io_switch_name(sw) + " down"; }
inline std::string let_go(const std::string &sw) { return "release " + sw + "\nlog " + io_switch_name(sw) + " up"; }
inline std::string tap(const std::string &sw) { return hold(sw) + "\n" + let_go(sw); }
// Waits for the next `n` captured frames (of two screens).
inline std::string captures(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (s.empty() ? "" : "\n") + std::string("log _screen1.png");
  return s;
}

// Player 1 starts a game from the attract (HB_TRACE_FLOW=1): two coins once the boot load has
// ended, START once they are credits, then START again until the entry screen and the stage
// intro have given way to the stage.
inline std::vector<run_step> game_start_steps() {
  return {{"arena bytes", "coin 2"},
          {"credits=2", tap("start0"), " top=4 sub=1 "},
          {"", tap("start0"), " top=4 sub=4 "}};
}

// What a log-driven run saw.
struct program_result {
  std::string log;                  // the program's output, then its log file
  int status = -1;                  // exit status, -1 when it did not exit normally
  bool asked_to_close = false;      // the log showed the end text after the last step
  std::vector<std::string> missing; // the texts of the steps that never came, and the end text
  // Empty when the run went as scripted and exited cleanly; else what did not come.
  std::string problems() const {
    std::string p;
    for (const std::string &m : missing) p += "never came: \"" + m + "\"\n";
    if (status != 0) p += "exit status " + std::to_string(status) + "\n";
    return p;
  }
  // The log from the first place `text` shows (the whole log when it does not).
  std::string after(const std::string &text) const {
    const size_t at = log.find(text);
    return at == std::string::npos ? log : log.substr(at);
  }
  // The last `n` characters of the log, for a failure's message.
  std::string tail(size_t n = 6000) const { return log.size() > n ? log.substr(log.size() - n) : log; }
};

// A log-driven run of the program placed in `bin_dir` (program_in).
struct program_run {
  program_run(std::filesystem::path bin, std::filesystem::path folder) : bin_dir(std::move(bin)), dir(std::move(folder)) {}
  program_run(std::filesystem::path bin, std::filesystem::path folder, std::vector<std::string> e,
              std::vector<run_step> s, std::string end, const board_sim *boards)
      : bin_dir(std::move(bin)), dir(std::move(folder)), env(std::move(e)), steps(std::move(s)), until(std::move(end)),
        sim(boards) {}
  std::filesystem::path bin_dir;
  std::filesystem::path dir;   // its output goes to dir/game.txt, its log file is copied to dir/GAMELOG.txt
  std::filesystem::path cwd;   // where it starts (default bin_dir); its log file is bin_dir/LOG/GAMELOG.txt
  std::vector<std::string> env;
  std::vector<run_step> steps;
  std::string until;           // once every step is done and the log shows it, the program is ended
  bool end_after_steps = false;  // without `until`: ended once every step is done
  bool until_anywhere = false;   // `until` may have come before the last step's text
  const board_sim *sim = nullptr;  // the steps' lines go to it; its switches are traced (HB_IO_TRACE)
  int end_signal = SIGTERM;    // as the window's close does; SIGKILL for a program that waits for ever
  // A run whose log stays still for `stall_seconds`, or that lasts `limit_seconds`, is ended (what
  // never came is named): below the test's own time limit.
  int stall_seconds = 90;
  int limit_seconds = 270;
};

// Runs it: each step's lines go to the simulator once the log shows the step's text; once every
// step is done and the log shows `until`, the program is sent `end_signal` (an empty `until`: the
// run ends by itself: HB_FRAMES, a fatal error).
inline program_result run_program(const program_run &p) {
  namespace fs = std::filesystem;
  fs::create_directories(p.dir);
  const fs::path cwd = p.cwd.empty() ? p.bin_dir : p.cwd;
  const fs::path out = p.dir / "game.txt", logfile = p.bin_dir / "LOG" / "GAMELOG.txt";
  std::error_code ec;
  fs::remove_all(p.bin_dir / "LOG", ec);
  std::vector<std::string> env = p.env;
  if (p.sim) {
    for (const std::string &e : p.sim->env()) env.push_back(e);
    env.push_back("HB_IO_TRACE=1");
  }
  const pid_t game = spawn_headless(cwd, out, {(p.bin_dir / "halbern").string()}, env);
  // The output and the log file, read on as they grow; a place in them is (part, offset).
  std::string parts[2];
  auto read_on = [&](int i, const fs::path &f) {
    std::ifstream in(f, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(parts[i].size()));
    std::stringstream s;
    s << in.rdbuf();
    parts[i] += s.str();
  };
  using place = std::pair<int, size_t>;
  auto find = [&](const std::string &text, place *from) {
    for (int i = from->first; i < 2; ++i) {
      const size_t at = parts[i].find(text, i == from->first ? from->second : 0);
      if (at == std::string::npos) continue;
      *from = {i, at + text.size()};
      return true;
    }
    return false;
  };
  place steps_at{0, 0}, lines_at{0, 0}, log_start{0, 0};
  std::vector<std::string> pending;  // the current step's lines still to go
  size_t taken = 0;
  bool closed = false, repeating = false;  // repeating: the last step taken sends again
  int status = 0;
  size_t seen = 0;
  const auto started = std::chrono::steady_clock::now();
  auto last_change = started;
  auto queue = [&](const run_step &s) {
    std::istringstream lines(s.send);
    for (std::string l; std::getline(lines, l);)
      if (!l.empty()) pending.push_back(l);
  };
  while (waitpid(game, &status, WNOHANG) != game) {
    read_on(0, out);
    read_on(1, logfile);
    for (;;) {
      if (!pending.empty()) {
        const std::string line = pending.front();
        if (line.rfind("log ", 0) == 0) {
          if (!find(line.substr(4), &lines_at)) break;
        } else if (p.sim) {
          p.sim->send(line);
        }
        pending.erase(pending.begin());
        continue;
      }
      if (repeating) {
        const run_step &s = p.steps[taken - 1];
        place at = steps_at;
        if (!find(s.again_until, &at)) {
          queue(s);
          if (pending.empty()) break;  // nothing to send: waits for the text
          continue;
        }
        repeating = false;
        steps_at = at;
        lines_at = std::max(lines_at, steps_at);
      }
      if (taken == p.steps.size() || !(p.steps[taken].text.empty() || find(p.steps[taken].text, &steps_at))) break;
      lines_at = std::max(lines_at, steps_at);
      repeating = !p.steps[taken].again_until.empty();
      queue(p.steps[taken++]);
    }
    if (taken == p.steps.size() && pending.empty() && !repeating && !closed &&
        (p.until.empty() ? p.end_after_steps : find(p.until, p.until_anywhere ? &log_start : &steps_at))) {
      if (p.end_signal == SIGKILL) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the frame's lines reach the file
      closed = kill(game, p.end_signal) == 0;
    }
    const auto now = std::chrono::steady_clock::now();
    if (parts[0].size() + parts[1].size() != seen) seen = parts[0].size() + parts[1].size(), last_change = now;
    if (now - last_change > std::chrono::seconds(p.stall_seconds) || now - started > std::chrono::seconds(p.limit_seconds))
      kill(game, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  program_result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.asked_to_close = closed;
  if (!pending.empty()) r.missing.push_back(pending.front() + " (step " + std::to_string(taken) + ")");
  else if (repeating) r.missing.push_back(p.steps[taken - 1].again_until);
  for (size_t i = taken; i < p.steps.size(); ++i) r.missing.push_back(p.steps[i].text);
  if (!closed && !p.until.empty()) r.missing.push_back(p.until);
  fs::copy_file(logfile, p.dir / "GAMELOG.txt", fs::copy_options::overwrite_existing, ec);  // kept for a look
  r.log = slurp(out) + slurp(p.dir / "GAMELOG.txt");
  return r;
}
