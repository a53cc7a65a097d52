// The game program with one more worker, "FATAL TEST", that raises fatal 5-1040-0000 once the
// main loop has run 20 frames. Run by fatal_run_test.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/fatal.h"
#include "core/frame_timing.h"
#include "core/main_loop.h"
#include "core/thread_table.h"

namespace {
int raise_later(worker_thread *self) {
  while (frame_get_count() < 20 && !sys_get_exit_request()) thread_sleep(self, 5);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  bool mapped = false;
  while (std::getline(maps, line)) mapped |= line.find("libhaltpanel.so") != std::string::npos;
  std::printf("fatal test: haltpanel %s\n", mapped ? "mapped" : "not mapped");
  std::printf("fatal test: raising at frame %u\n", frame_get_count());
  fatal_halt(5, 1040, 0);
  thread_mark_finished(self);
  return 0;
}
}  // namespace

int main(int argc, char **argv) {
  if (!thread_create(raise_later, "FATAL TEST", 4)) return 3;
  int r = sys_win_main(argc, argv);
  std::printf("fatal test: program end, fatal flag %d\n", fatal_is_set());
  return r;
}
