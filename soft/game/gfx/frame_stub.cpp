// Minimal renderer, loader and model-table bodies until the graphics engine lands.
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "gfx/display.h"
#include "gfx/load.h"
#include "gfx/model_table.h"

#include <cstdint>

int gfx_init_step() { return 1; }
int gfx_render_frame() { return 0; }
void gfx_shutdown() {}
void load_reset_arena() {}
int load_run_step() { return 1; }
void mdl_set_resident_mark() {}

int mdl_loader_thread(worker_thread *self) {
  while (!sys_get_exit_request()) thread_sleep(self, 16);
  thread_mark_finished(self);
  return 0;
}
