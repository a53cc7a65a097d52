// iobsim: the cabinet's boards on pseudo-terminals for the game to open as its serial ports.
//   iobsim --bus LINK --sensor LINK [--scenario FILE] [--record FILE] [--seconds N]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "tools/iobsim/iobsim.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int) { g_quit = 1; }
}  // namespace

int main(int argc, char **argv) {
  std::string bus, sensor, scenario, record;
  int seconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--bus") bus = next();
    else if (a == "--sensor") sensor = next();
    else if (a == "--scenario") scenario = next();
    else if (a == "--record") record = next();
    else if (a == "--seconds") seconds = std::atoi(next().c_str());
    else {
      std::fprintf(stderr, "usage: iobsim --bus LINK --sensor LINK [--scenario FILE] [--record FILE] [--seconds N]\n");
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
  while (!g_quit && (seconds <= 0 || os_ms() - start < static_cast<uint32_t>(seconds) * 1000u)) os_sleep_ms(20);
  iobsim_record r = iobsim_get_record(s);
  std::printf("iobsim: resets %d, starts %d, polls %d/%d, lamps %zu, meters %u %u %u %u\n", r.resets, r.starts,
              r.main_polls, r.gun_polls, r.lamps.size(), r.meters[0], r.meters[1], r.meters[2], r.meters[3]);
  iobsim_destroy(s);
  return 0;
}
