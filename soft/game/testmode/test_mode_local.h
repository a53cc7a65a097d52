// Private parts of the service mode shared by its screens: the screen table record, the editor
// state head, the item record, inputs, drawing links, help lines, messages, prompts and the
// screen pattern. "MAIN LOOP" only.
#pragma once
#include <cstdint>
#include <cstring>

// Colours.
constexpr uint32_t kTmWhite = 0xFFFFFFFFu, kTmRed = 0xFFFF0000u, kTmGreen = 0xFF00FF00u, kTmGrey = 0xFF888888u;

// Entry numbers of the screen table.
enum test_entry : int {
  kTeIoCheck = 0,
  kTeScreenCheck,
  kTeColorCheck,
  kTeRomCheck,
  kTeCardCheck,
  kTeNetworkOptions,
  kTeSoundOptions,
  kTeGameOptions,
  kTeCoinOptions,
  kTeRankingData,
  kTeBookkeeping,
  kTeClock,
  kTeAllFactory,
  kTeSystemInfo,
  kTeDevMenu1,  // 14..20
  kTeCheckers = 21,
  kTeSerialCheck,
  kTeVideoBoardCheck,
  kTeGameMode,
  kTestEntries
};

struct test_screen {
  uint8_t flags;  // 0 shown, 1 hidden, 2 disabled
  const char *caption;
  void (*init)();
  int32_t (*run)();  // 0 stay, > 0 back to the menu, < 0 leave (-2 restart)
  void (*exit)();
  int32_t (*check)();  // none, or 1 fine, 0 blink, -1 hide, -2 disable
};

struct test_editor_state {
  int16_t state;  // 0 first frame, 1 running, 2 done
  int16_t busy;
  int16_t saved;
  int16_t last_cursor;
  int16_t cursor;
  int16_t choice;  // 1 YES, 0 NO
  int32_t frames;
  int32_t sub_state;
};

// test_item flags.
enum : uint32_t {
  kTiHidden = 0x1,
  kTiGap = 0x2,
  kTiTwoRows = 0x4,
  kTiOnlyInRegions = 0x100000,
  kTiHiddenInRegions = 0x200000,
  kTiRegionJ = 0x400000,
  kTiRegionA = 0x800000,
  kTiRegionU = 0x1000000,
  kTiRegionE = 0x2000000,
  kTiRegionK = 0x4000000,
};
struct test_item {
  uint32_t flags;
  const char *caption;
  int32_t (*handler)(int32_t param);  // non-zero closes the screen
  int32_t param;
  int32_t row;  // where it was last drawn
};

// Inputs as the screens read them; the rig replaces the rows.
struct test_input_links {
  int (*switch_pressed)(int sw);  // logical switch: 2p START, 2p+1 trigger of player p
  int (*switch_down)(int sw);
  int (*test_pressed)();
  int (*test_down)();
  int (*service_pressed)();
  int (*service_down)();
  int (*opt_pressed)(int player);
  int (*key_pressed)(int vk);
  int (*key_down)(int vk);
  int (*async_key_down)(int vk);
};
// Drawing as the screens do it; the rig records.
struct test_draw_links {
  void (*cell_text)(int column, int row, uint32_t color, const char *text);  // 8x16 cursor text
  // Positioned bitmap text: size mode, flags (glyph set, alignment), colour, x, y.
  void (*text_at)(int mode, uint32_t flags, uint32_t color, int x, int y, const char *text);
  void (*dx_text)(int x, int y, uint32_t color, uint32_t flags, const char *text);  // system font
  void (*fill_rect)(float x1, float y1, float x2, float y2, uint32_t color, int layer, int blend);
  void (*outline)(int x, int y, int w, int h, uint32_t color, int layer);  // centred
};
const test_input_links &tm_in();
const test_draw_links &tm_draw();
void test_set_input_links(const test_input_links *links);  // null: the real inputs
void test_set_draw_links(const test_draw_links *links);    // null: the real drawing

// Keys.
constexpr int kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3;

// Actions (edges).
int tm_next_item();
int tm_prev_item();
int tm_execute();      // value up
int tm_value_down();
int tm_yes_no_toggle();
int tm_value_down_held();
int tm_value_up_held();

// Texts.
void tm_cell(int column, int row, uint32_t color, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
void tm_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *fmt, ...)
    __attribute__((format(printf, 6, 7)));
void tm_dx(int x, int y, uint32_t color, uint32_t flags, const char *fmt, ...) __attribute__((format(printf, 5, 6)));
void tm_centred_big(int y, uint32_t color, const char *text);  // 16x24, centred at x 320
void tm_title(const char *padded);  // white at cell 31,3
void test_draw_help(int line_offset, int type);
void test_msg_now_saving();
void test_msg_now_erasing();
void test_msg_aborted();
void test_msg_check_all_items();
void test_msg_no_modification();
void test_msg_not_set();
void test_msg_no_cleared();
void test_msg_save_failed();
void test_prompt_save_changes(int choice);
void test_prompt_clear_all(int choice);
void test_prompt_sure_clear(int choice);
void test_prompt_factory_settings(int choice);
void test_prompt_sure_factory(int choice);

// Japanese texts, kept in UTF-8 in the source and converted to Shift-JIS once.
const char *tm_sjis(const char *utf8);

// Settings writes: cfg_save, counted and traced. 1 written.
int tm_save_settings(const char *screen);
void tm_reset_links_for_tests();  // the save counts and the trace switch
// The "TEST" trace lines (HB_TRACE_FLOW=1).
bool tm_trace_on();
void tm_trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The screen pattern over one record: the item list, its copies and the screen's rules.
struct test_editor {
  test_editor_state *st;
  test_item *items;
  int count;
  uint8_t *default_copy, *saved_copy, *edited_copy;
  int size;       // bytes of each copy
  int live_offset;  // where the record lives in the settings block
  const char *name;  // for the trace
  bool (*shown)(const test_item &item, int index);  // the screen's own rule; null: all
};
bool tm_item_visible(const test_editor &e, int index);
// Cursor moves over the list (wrap, skip hidden, one pass); returns the direction used.
void tm_move_cursor(const test_editor &e);
void tm_trace_item(const test_editor &e);  // "TEST item N CAPTION" under HB_TRACE_FLOW
// First frame: cursor on the last item with a forward skip.
void tm_first_frame(const test_editor &e);
// Runs the cursor's handler after noting a cursor change; non-zero result sets state 2.
void tm_run_handler(const test_editor &e);
// Item captions from row 5 at cell `column`; calls `value` for each drawn item with its row.
void tm_draw_items(const test_editor &e, int column, void (*value)(const test_item &item, int index, int row));
uint32_t tm_value_colour(bool equals_default);
// SAVE AND EXIT: 1 when the screen is to close.
int32_t tm_save_and_exit(const test_editor &e);
// EXIT with the save prompt; `changed` decides whether it asks.
int32_t tm_exit(const test_editor &e, bool changed);
int32_t tm_factory_settings(const test_editor &e);
// A save's frames: in the first, write(ctx) puts the record into the live block and the settings
// file is written; then "NOW SAVING" (or "SAVE FAILED") for 60 frames. 1 when the screen is to
// close.
int32_t tm_save_frames(test_editor_state &s, const char *screen, void (*write)(const void *ctx), const void *ctx);
// A closing message for 60 frames; 1 once they have passed.
int32_t tm_message_frames(test_editor_state &s, void (*message)());
// Wraps v into lo..hi after a step.
int tm_step_wrap(int v, int step, int lo, int hi);
// A stepped byte: value down first, then value up, wrapping within lo..hi; a value outside the
// range steps to lo or hi first.
void tm_step_byte(uint8_t *v, int lo, int hi);

// The screens (routines of the table).
void game_options_init();
int32_t game_options_run();
int32_t game_options_check();
void coin_options_init();
int32_t coin_options_run();
void sound_options_init();
int32_t sound_options_run();
void clock_init();
int32_t clock_run();
void bookkeeping_init();
int32_t bookkeeping_run();
void ranking_data_init();
int32_t ranking_data_run();
void all_factory_init();
int32_t all_factory_run();
// Entries whose screens come with later work: a title and a close on execute.
void io_check_init();
int32_t io_check_run();
void screen_check_init();
int32_t screen_check_run();
void color_check_init();
int32_t color_check_run();
void video_board_check_init();
int32_t video_board_check_run();
void rom_check_init();
int32_t rom_check_run();
void card_check_init();
int32_t card_check_run();
int32_t card_check_check();
void network_options_init();
int32_t network_options_run();
int32_t network_options_check();
void system_info_init();
int32_t system_info_run();
void serial_check_init();
int32_t serial_check_run();
extern const char *const kDevMenuCaptions[7];

// The placeholder screen: title, help type 3 and a close on execute.
struct test_plain_screen {
  test_editor_state st;
};
int32_t tm_plain_run(test_plain_screen &s, const char *title);

// Shop-name entry on GAME OPTIONS' edited record (59 bytes).
void shopname_entry_start(uint8_t *edited_options);
int32_t shopname_entry_step();  // 1 done
int namein_reading_group(int kana_index);  // -1 none
const uint16_t *namein_kanji_group(int group);
int namein_kanji_group_size(int group);
int grid_move(int columns, int group, int move, int *cursor);

// Game-mode drain (exposed to the rig).
void game_mode_init();
int32_t game_mode_run();
void game_mode_exit();
int32_t game_mode_check();

// The developer hold of GAME OPTIONS, in frames.
constexpr int kDevelopHoldFrames = 150;
