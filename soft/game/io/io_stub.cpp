// The I/O thread and inputs (minimal until the cabinet I/O lands): the thread idles until exit.
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "io/gunsensor.h"
#include "io/input.h"

int iothread_main(worker_thread *self) {
  while (!sys_get_exit_request()) thread_sleep(self, 8);
  thread_mark_finished(self);
  return 0;
}
void input_raw_reset() {}
void input_raw_refresh() {}
void input_logical_reset() {}
void input_logical_update() {}
void input_arm_watchdog() {}
int input_watchdog_fired() { return 0; }
void gunsensor_load_calibration() {}
int gunsensor_failed() { return 0; }
