// Frame pacing: 300 frames of a light task pass on the real clock (frames per second and the worst
// frame), then the same 300 frames on the no-wait clock, and the speed-up between them. Beside the
// frames, three threads sleep in loops as the I/O threads and the model loader do; the process's
// CPU time per frame is printed for both clocks, with their ratio.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/frame_timing.h"
#include "core/task.h"
#include "platform/os/clock.h"

namespace {
volatile double g_sink = 0;
int32_t light_work(task_node *) {
  for (int i = 0; i < 2000; ++i) g_sink = g_sink + i * 0.5;
  return 0;
}

struct run_result {
  double seconds;
  double worst_ms;
  double cpu_ms_per_frame;
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

run_result run_frames(int frames) {
  task_list_init();
  task_register("WORK", light_work, 0x3001);
  frame_timing_reset();
  std::atomic<bool> stop{false};
  std::vector<std::thread> sleepers;
  for (uint32_t ms : {8u, 1u, 16u})
    sleepers.emplace_back([&stop, ms] {
      while (!stop.load()) os_sleep_ms(ms);
    });
  const double cpu0 = cpu_seconds();
  using clk = std::chrono::steady_clock;
  auto start = clk::now(), last = start;
  double worst = 0;
  for (int i = 0; i < frames; ++i) {
    frame_start();
    frame_start_ms();
    task_run_all();
    frame_wait_pace();
    auto now = clk::now();
    double ms = std::chrono::duration<double, std::milli>(now - last).count();
    if (ms > worst) worst = ms;
    last = now;
  }
  const double seconds = std::chrono::duration<double>(clk::now() - start).count();
  const double cpu = cpu_seconds() - cpu0;
  stop = true;
  for (auto &t : sleepers) t.join();
  return {seconds, worst, cpu * 1000 / frames};
}
}  // namespace

int main() {
  os_clock_set_fast(false);
  run_result real = run_frames(300);
  std::printf("real clock: 300 frames in %.3f s = %.2f frames/s, worst frame %.2f ms\n", real.seconds,
              300 / real.seconds, real.worst_ms);
  os_clock_set_fast(true);
  run_result fast = run_frames(300);
  std::printf("no-wait clock: 300 frames in %.4f s = %.0f frames/s, %.0fx faster\n", fast.seconds,
              300 / fast.seconds, real.seconds / fast.seconds);
  std::printf("CPU per frame with three sleeping threads: real clock %.3f ms, no-wait clock %.3f ms, "
              "ratio %.2f\n", real.cpu_ms_per_frame, fast.cpu_ms_per_frame,
              real.cpu_ms_per_frame > 0 ? fast.cpu_ms_per_frame / real.cpu_ms_per_frame : 0);
  return 0;
}
