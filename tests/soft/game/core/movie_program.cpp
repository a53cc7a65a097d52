// The game program with a test game-mode runner that plays a movie as the attract cycle will:
// MOVIE_TEST_FILE (default "hbv0001.tom") in mode 1 at MOVIE_TEST_VOLUME (default -400). It logs
// every frame's movie state, and with MOVIE_TEST_LOSE_AT=<n> forces both devices lost in its n-th
// frame. Run by movie_run_test.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/machine.h"
#include "core/main_loop.h"
#include "core/movie.h"
#include "gfx/display.h"
#include "platform/video/window.h"

namespace {
int g_frame = 0;

int env_int(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int32_t movie_game(task_node *) {
  if (g_frame == 0) {
    const char *file = std::getenv("MOVIE_TEST_FILE");
    movie_set_volume(env_int("MOVIE_TEST_VOLUME", -400));
    const display_record *dr = gfx_get_display();
    sys_log("movie test: variant %d screens %d flags %d %d\n", machine_get_cabinet_variant(), dr->screens,
            dr->screen[0].final_copy_flags, dr->screen[1].final_copy_flags);
    sys_log("movie test: request %d at pump %u\n", movie_request_play(file && *file ? file : "hbv0001.tom", 1),
            vid_pump_count());
  } else {
    int64_t cur = 0, stop = 0;
    const int32_t open = movie_get_positions(&cur, &stop);
    sys_log("movie test: pump %u active %d open %d copied %d pos %" PRId64 " stop %" PRId64 "\n", vid_pump_count(),
            movie_is_active(), open, movie_frames_copied(), cur, stop);
  }
  if (g_frame == env_int("MOVIE_TEST_LOSE_AT", -1)) {
    const display_record *dr = gfx_get_display();
    for (int s = 0; s < dr->screens; s++)
      if (dr->screen[s].device) dr->screen[s].device->force_loss(1);
    sys_log("movie test: devices lost at pump %u\n", vid_pump_count());
  }
  g_frame++;
  return 0;
}
// The data set's settings are not set up, so the boot ends in the test mode: leave it at once.
int32_t leave_test_mode(task_node *) { return -1; }
}  // namespace

int main(int argc, char **argv) {
  sys_set_mode_runners(leave_test_mode, movie_game);
  return sys_win_main(argc, argv);
}
