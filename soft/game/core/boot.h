// The boot sequence, run to its end inside the first call of the BOOT task, and its boot screens:
// two black boot windows with a log, an information line, the firmware status and the operator
// screens. Everything here runs on "MAIN LOOP" unless a declaration says otherwise.
#pragma once
#include <atomic>
#include <cstdint>

struct settings_block;

struct boot_record {
  int16_t step, sub, gun_state;
  int16_t cfg_state;               // the settings check: 0 load, 1 broken screen, 2 missing screen
  settings_block *settings;        // the backup initialisation's block
  uint8_t input[48];               // the main I/O board's input block (4 TEST, 7 SERVICE, 9 DIN 0)
  std::atomic<int> data_updated;   // the online update installed new data
  std::atomic<int> check_result;   // last result of the online boot check
  std::atomic<int> check_done;
  int board_errors;                // bit 0 main I/O, 1 gun I/O, 2 card 1, 3 card 2
  std::atomic<int> bios_unit, bios_type, bios_status;  // set by the bus thread
  int bios_drawn;
  int gun_error, gun_thread_failed, io_fatal_accepted, net_panel_shown;
  int release_prompts;             // backup initialisation's release-prompt counter
  int hold_timed;                  // the TEST hold's start was taken
  uint32_t hold_start, wait_start;
  int save_failures;
  int resume_step;                 // where an I/O board error screen goes on
  int inputs_live;                 // the I/O steps have begun: the input block is refreshed
};

// Boot steps past the numbered ones: the I/O board error and fatal screens of steps 8 to 12.
enum : int16_t { kBootStepBoardError = 100, kBootStepBoardFatal = 101 };

// Task side.
void boot_run();
int boot_step();                 // 0 keep stepping, 1 done
void boot_reset();               // zeroes the record and the outside flags (start of the BOOT task)
boot_record *boot_get_record();
int boot_get_test_button();      // the TEST byte of the record's input block; any thread
int boot_get_show_id();          // the DISP task draws the machine id while the renderer starts
int boot_get_no_mirror_flip();   // 1 when Left arrow was held at power-on
void boot_set_no_mirror_flip(int on);
void boot_set_show_id(int on);
int boot_poll_main_board();      // 0 busy, 1 ready, 2 board error, 3 bus fatal
int boot_poll_all_boards();
int boot_check_guns();           // 0 keep calling, 1 done
int boot_check_settings();       // 0 keep calling, 1 done
void boot_halt();  // arms the I/O watchdog and yields until the program is asked to end

// Online boot check ("LUDNET BOOT CHECK") and its state machine (exposed for tests).
void boot_start_online_check();
int boot_online_check_step();    // 0 go on, 1 ended
void boot_online_check_reset();
int boot_update_result();        // state 4: 1 when the update ended (installed or not)
// Whether the boot has passed step 18 (the online check thread ends then). Any thread.
int boot_past_online_check();

// "RENEW MILLOR": copies the drive E: to F:, then sets the copy-done flag.
void boot_start_mirror_copy();
int boot_mirror_copy_done();     // any thread
int boot_mirror_copy_failed();   // 1 when a copy failed (the reboot notice says so)
// Copies the folder tree src over dst (host paths): hidden (dot) entries, links and special files
// are skipped (logged); every copy is checked. 1 all copied, 0 a copy or folder failed; a source
// that is no folder copies nothing (1).
int boot_copy_tree(const char *src, const char *dst);

// Boot screens (boot_screen.cpp). Colours are 0x00BBGGRR.
constexpr uint32_t kBootWhite = 0xFFFFFF, kBootRed = 0x0000FF, kBootGreen = 0x00FF00, kBootBlack = 0;
void boot_create_windows();
void boot_destroy_windows();
int boot_font_open();            // 0 opened, 1 not (no window, or no font)
int boot_font_close();
int boot_current_window();       // 0 "BOOT WINDOW" with the no-mirror flag, else 1
void boot_clear();
void boot_text(int length, const char *text, int y, int x);
void boot_set_background(uint32_t colour);
void boot_set_foreground(uint32_t colour);
// flags 2: centred on x; 1: right-aligned on x. At most 127 bytes are drawn.
void boot_printf(int flags, int x, int y, uint32_t colour, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
void boot_printf_at(int x, int y, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void boot_log_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void boot_set_text_colour(uint32_t colour);
void boot_draw_info_line();
// Any thread (the bus thread reports its firmware download): unit = index + 1, the unit's board
// type (-1 unless 0 <= index < unit count), the status code.
void boot_set_bios_status(int unit_index, int status);
void boot_draw_bios_status();
void boot_show_net_error(int code);
void boot_draw_net_error(int code);
int boot_blit_net_error();
int boot_screen_board_error();
int boot_screen_board_fatal();
int boot_screen_cfg_broken();
int boot_screen_cfg_missing();
int boot_screen_gun_error();
int boot_screen_backup_init();
void boot_screen_reboot();
