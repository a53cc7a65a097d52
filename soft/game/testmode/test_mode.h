// The service mode as the GAMEMAIN task, the boot and the test-mode screens see it: the 25-entry
// screen table, the main menu, the flags the boot sets and the set-up checks. "MAIN LOOP" only,
// except the flag accessors (any thread).
#pragma once
#include <cstdint>
struct task_node;
struct settings_block;

// The test-mode sub-task of GAMEMAIN: 0 stay, -1 leave for game mode, -2 restart the test mode.
int32_t test_mode_step(task_node *node);
void test_mode_init();
void test_mode_exit();
int32_t test_menu_step();  // 0 stay, -1 leave, -2 restart

void test_set_check_mode();  // production check mode on
int test_get_check_mode();
void test_set_reboot_needed(int value);  // 0 none, 1 not set up or online option changed, 2 locked
int test_get_reboot_needed();
int test_clock_is_set();     // the clock offset's set flag
int test_guns_calibrated();  // any of guns 0..3 in the calibrated mask
int test_setting_area_ok();  // 0 in the regions J and A while SETTING AREA is 0
// 1 when the clock is not set, no gun is calibrated or the setting area is missing.
int test_setup_incomplete();
int test_check_mode_only();  // 1 in production check mode, else -1

// The online client was started at this boot (NETWORK OPTIONS owns it).
void test_set_online_booted();
int test_get_online_booted();
void test_clear_online_booted();

// 1 in the developer build (halbern_dev), 0 as shipped; chosen at link time.
int test_developer_build();

// The factory copy the menu fills at every entry, and its sections.
settings_block *test_get_factory_block();
uint8_t *test_get_factory_options();  // +3780: sound, game, network, coin options, gun data
uint8_t *test_get_factory_sect3();    // +440: clock offset and bookkeeping

uint32_t test_region_mask();  // J 0x400000, A/H/T 0x800000, U 0x1000000, E 0x2000000, K 0x4000000
int test_item_only_in_region(uint32_t flags);    // 0 not restricted, 1 shown here, -1 not here
int test_item_hidden_in_region(uint32_t flags);  // 0 not restricted, -1 hidden here, 1 shown

// The menu's record as tests look at it.
struct test_menu_view {
  int32_t state, cursor, drawn, online_at_entry, online_changed;
  uint8_t flags[25];
};
test_menu_view test_get_menu_view();
// Settings-file writes of the test mode so far: written and failed (cfg_save's result).
void test_get_save_counts(int *written, int *failed);
void test_reset_for_tests();  // the flags, the menu record, the screen flags and the counts
