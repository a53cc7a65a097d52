// The service mode as the GAMEMAIN task and the boot see it.
#pragma once
#include <cstdint>
struct task_node;

int32_t test_mode_step(task_node *node);  // 0 go on, negative to leave the test mode
void test_set_check_mode();               // production check mode on
int test_get_check_mode();
void test_set_online_booted();            // the online client was started at boot
int test_get_online_booted();
void test_set_reboot_needed(int value);
int test_get_reboot_needed();
int test_clock_is_set();                  // the clock offset's set flag
int test_guns_calibrated();               // any of guns 0..3 in the calibrated mask
int test_setting_area_ok();               // 0 in the regions J and A while SETTING AREA is 0
// 1 when the clock is not set, no gun is calibrated or the setting area is missing.
int test_setup_incomplete();
void test_reset_for_tests();              // clears the three flags
