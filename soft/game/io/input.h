// The I/O thread and the logical input layer.
#pragma once
class worker_thread;

int iothread_main(worker_thread *self);  // entry of the "I/O" thread
void input_raw_reset();
void input_raw_refresh();
void input_logical_reset();
void input_logical_update();
void input_arm_watchdog();
int input_watchdog_fired();
