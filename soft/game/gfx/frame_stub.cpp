// Minimal model-table bodies until the graphics engine's loaders land.
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "gfx/model_table.h"

#include <cstdint>

void mdl_set_resident_mark() {}

int mdl_loader_thread(worker_thread *self) {
  while (!sys_get_exit_request()) thread_sleep(self, 16);
  thread_mark_finished(self);
  return 0;
}
