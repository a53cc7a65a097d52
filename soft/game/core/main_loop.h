// Program start, the four start-up threads, the main loop with its ten tasks and the two-phase exit.
#pragma once
#include <cstdint>
struct task_node;
class worker_thread;

int sys_win_main(int argc, char **argv);  // program entry; 0, or 1 when the state folder cannot be used
int sys_run_threads();
int sys_main_loop(worker_thread *self);
void sys_request_exit();                  // any thread
int sys_get_exit_request();               // any thread
int sys_should_stop();                    // 1 once the closing frame has run
int sys_is_closing();                     // the closing flag: this is the closing frame
int sys_get_mode();                       // 0 test mode, 1 game mode, 2 system start
void sys_choose_mode();
void sys_toggle_mode();
void sys_set_start_in_test_mode();
int sys_get_start_in_test_mode();
void sys_set_display_stage(int stage);
int sys_get_display_stage();
void sys_start_system_mode();
void sys_close_system();
void task_register_all();

// The two mode steps GAMEMAIN runs (test mode, game mode); tests put doubles here.
using sys_mode_runner = int32_t (*)(task_node *);
void sys_set_mode_runners(sys_mode_runner test_mode, sys_mode_runner game_mode);
void sys_reset_for_tests();

int32_t task_boot_step(task_node *node);
int32_t task_system_step(task_node *node);
int32_t task_disp_step(task_node *node);
int32_t task_gamemain_step(task_node *node);
int32_t task_keyboard_step(task_node *node);
int32_t task_io_step(task_node *node);
int32_t task_bookkeep_step(task_node *node);
int32_t task_message_loop_step(task_node *node);
