// The service mode as the GAMEMAIN task and the boot see it.
#pragma once
#include <cstdint>
struct task_node;

int32_t test_mode_step(task_node *node);  // 0 go on, negative to leave the test mode
void test_set_check_mode();
int test_get_check_mode();
void test_set_online_booted();
void test_set_reboot_needed(int value);
int test_setup_incomplete();
