// The check screens of the service mode: what their pages share with each other, with the
// screen table and with tests. "MAIN LOOP" only.
#pragma once
#include <cstdint>

// Inputs and outputs of the I/O pages beyond the menu's inputs; the tests replace the rows.
struct test_io_links {
  int (*opt_down)(int player);
  int (*shoulder_down)(int player);
  int (*sense_down)(int player);  // gun-data bit
  int (*coin_down)(int i);        // coin switches 0, 1
  int32_t (*set_lamps)(uint8_t lamps);    // sent only when it differs from the last byte
  int32_t (*force_lamps)(uint8_t lamps);  // always sent
  int (*no_io_board)();
};
const test_io_links &tm_io();
void test_set_io_links(const test_io_links *links);  // null: the real board

// I/O CHECK's exit and the raw I/O page of the checkers menu.
void io_check_exit();
void io_test_page_init();
int32_t io_test_page_run();  // 1 done

// GUN CHECK, the second page of I/O CHECK, over the screen's three copies of the gun data.
void gun_check_start(uint8_t *edited_gun_data);
int32_t gun_check_step();  // 1 done
void gun_check_end();
constexpr int kGunDataOffset = 4104, kGunDataSize = 88;

// The geometry pattern: mode 0 both screens, 1 left, 2 right, 5 both as a background.
void screen_pattern_draw(int mode, const char *title);
void screen_check_exit();
void video_board_check_exit();
// COLOR CHECK's colour of a row's channel bits (2 red, 4 green, 8 blue) at a level.
uint32_t color_check_colour(int bits, int level);
// The developer card test of CARD R/W CHECK's MAGC DBG item; 1 back to the card menu.
void dev_cardtest_init();
int32_t dev_cardtest_run();
// SERIAL CHECK: its exit (the open port closed) and the loopback pattern's byte n (0..511).
void serial_check_exit();
int serial_check_pattern(int n);
// SYSTEM INFORMATION's two texts: the soft model and the machine id.
void system_info_text(char *model, int model_size, char *id, int id_size);
// The analog pages' own table: "TANKS I/O CHECK", "TANKS I/O CALIBRATION" and "EXIT".
struct test_screen;
extern const test_screen kAnalogScreens[3];
int32_t analog_check_run();  // -1 when the page ends
void analog_calibration_init();
int32_t analog_calibration_run();  // -1 when the page closes

// ROM CHECK's line step: one line of the cabinet file list against the files below `root` (a
// game path with its trailing separator).
enum { kRomLineFine = 0, kRomLineCount, kRomLineComment, kRomLineBad, kRomLineMissing, kRomLineCrc };
struct rom_line_result {
  char path[256], name[256];
  char full_path[600];
  int32_t count;  // a count line's count
  int32_t size;
  uint16_t crc, computed;
  int32_t code;  // as returned
};
int rom_check_line(const char *line, const char *root, rom_line_result *out);
// root + the part of entry_path after its "\J42\...\J42\" folders + name: 0, or -1 when a part
// would leave the root (a ".." component, a leading separator, a drive) or the name is empty.
int rom_check_full_path(const char *root, const char *entry_path, const char *name, char *out, int size);
int rom_check_is_finished();  // the worker has ended (finished or aborted)
// VIDEO BOARD CHECK's step: 0, 1 set-up, 2-3 loading the map, 4 the scene running.
int video_board_check_step();
