// Minimal service-mode bodies until the service mode lands: leaving it returns to game mode.
#include "testmode/test_mode.h"

namespace {
int g_check_mode = 0;
}

int32_t test_mode_step(task_node *) { return -1; }
void test_set_check_mode() { g_check_mode = 1; }
int test_get_check_mode() { return g_check_mode; }
void test_set_online_booted() {}
void test_set_reboot_needed(int) {}
int test_setup_incomplete() { return 0; }
