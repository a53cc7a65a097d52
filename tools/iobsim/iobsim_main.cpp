// iobsim: the cabinet's boards on pseudo-terminals for the game to open as its serial ports.
//   iobsim --bus LINK --sensor LINK [--scenario FILE] [--record FILE] [--seconds N] [--commands FILE]
// Lines appended to the commands file while it runs are run as they come (a test acting on what
// the program has shown); "at" there counts from the bus start like the scenario's. The commands
// file may be a FIFO: it is opened without waiting for a writer, and writers may come and go.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "tools/iobsim/iobsim.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int) { g_quit = 1; }

// The commands file (or FIFO): opened once it exists, read on from where the last whole line ended.
struct command_file {
  std::string path, pending;
  int fd = -1;
  void poll(iobsim *s) {
    if (path.empty()) return;
    if (fd < 0 && (fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) < 0) return;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) pending.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string err;
      if (!iobsim_command(s, pending.substr(0, end), &err)) std::fprintf(stderr, "iobsim: %s\n", err.c_str());
    }
  }
  ~command_file() {
    if (fd >= 0) close(fd);
  }
};
}  // namespace

int main(int argc, char **argv) {
  std::string bus, sensor, scenario, record;
  command_file commands;
  int seconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--bus") bus = next();
    else if (a == "--sensor") sensor = next();
    else if (a == "--scenario") scenario = next();
    else if (a == "--record") record = next();
    else if (a == "--seconds") seconds = std::atoi(next().c_str());
    else if (a == "--commands") commands.path = next();
    else {
      std::fprintf(stderr, "usage: iobsim --bus LINK --sensor LINK [--scenario FILE] [--record FILE] [--seconds N]"
                           " [--commands FILE]\n");
      return 2;
    }
  }
  iobsim *s = iobsim_create();
  std::string err;
  if (!scenario.empty() && !iobsim_load_scenario_file(s, scenario, &err)) {
    std::fprintf(stderr, "iobsim: %s\n", err.c_str());
    return 1;
  }
  if (!record.empty()) iobsim_record_to(s, record);
  if (!iobsim_pty_start(s, bus, sensor, &err)) {
    std::fprintf(stderr, "iobsim: %s\n", err.c_str());
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::printf("iobsim: ready bus=%s sensor=%s\n", iobsim_pty_bus_path(s).c_str(), iobsim_pty_sensor_path(s).c_str());
  std::fflush(stdout);
  uint32_t start = os_ms();
  while (!g_quit && (seconds <= 0 || os_ms() - start < static_cast<uint32_t>(seconds) * 1000u)) {
    commands.poll(s);
    os_sleep_ms(20);
  }
  iobsim_record r = iobsim_get_record(s);
  std::printf("iobsim: resets %d, starts %d, polls %d/%d, lamps %zu, meters %u %u %u %u\n", r.resets, r.starts,
              r.main_polls, r.gun_polls, r.lamps.size(), r.meters[0], r.meters[1], r.meters[2], r.meters[3]);
  iobsim_destroy(s);
  return 0;
}
