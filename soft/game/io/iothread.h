// The I/O threads' pieces, for tests that step them without host threads.
#pragma once
class worker_thread;

// Start-up of the I/O thread: the "FILE OPR" semaphore, the bus on "COM2", the hand-off events,
// the "EXTRA_IOB" thread (spawn 0: the bus is stepped inline), the board drivers.
void iothread_init(int spawn_bus_thread);
// One pass of the I/O loop without its sleep: 0 go on, 1 leave (watchdog, closing done).
int iothread_pass();
void iothread_loop(worker_thread *self);
void iothread_exit();
// The closing step: 0 running, 1 done.
int iothread_closing_step();
// The watchdog poll: 1 when it fires.
int input_watchdog_poll();
// Time the I/O loop waits at exit for the closing request before it gives up.
constexpr unsigned kClosingLimitMs = 500;
