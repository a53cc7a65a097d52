// Machine identity and game version: the edition and SPEC letter settings (the region is
// in core/region.h), the game code, the cabinet variant, the 10-byte machine id from the main
// I/O board's identification block, the screen gap, the version label and the hidden id view.
#pragma once
#include <cstdint>

#include "core/region.h"

constexpr int kMachineIdSize = 10;
constexpr int kMachineIdTextSize = 25;  // "0140-xxxx-xxxx-xxxx-xxxx" and the terminator

// Installation settings, applied once per run before the boot (a second call is ignored; a
// negative index leaves the setting unset; an index above the range sets 0). Any thread may read.
void machine_set_edition(int index);  // 0..4
void machine_set_spec(int index);     // 0..1 (A, B)
// Reads HB_EDITION (index 0..4 or the code letter N M K E Q) or the INI key "EDITION", and HB_SPEC
// (A, B or 0, 1) or the INI key "SPEC", and applies them. The main loop calls it after the INI is
// read, before the boot.
void machine_apply_install_settings();

const char *machine_get_game_code();  // "GNJ42" .. "GQJ42", "G*J42" while the edition is unset
const char *machine_game_code_at();   // the code at the edition index (index 0 while unset)
char machine_get_spec_char();         // 'A' 'B', '*' while unset
char machine_get_revision_char();     // 'B'
int machine_get_year();               // 2004
char machine_get_base_revision();     // 'A'
const char *machine_get_version();    // "1.01"

// Composes the id from the main I/O board's identification copy area (boot, after the board's
// information was read); all zero and marked missing when the bus is not in its run state.
void machine_compose_id();
// The same from a 12-byte copy area (null or bus_running 0: missing).
void machine_compose_id_from(const uint8_t *copy_area, int bus_running);
// Copies the id out; 1 when it is missing (then all zero), else 0.
int machine_get_id(uint8_t out[kMachineIdSize]);
// The id as five groups of four hex digits separated by '-'.
void machine_format_id(const uint8_t id[kMachineIdSize], char out[kMachineIdTextSize]);

// Cabinet variant (boot): 1 both screens seen directly, 0 screen 0 seen through a mirror.
void machine_decide_variant();
int machine_get_cabinet_variant();
// Screen gap of a variant-1 full-screen two-screen cabinet: x offsets -8 and +8 when on, 0 off.
void sys_set_screen_gap(int on);

// Drawing (MAIN LOOP, into the renderer's queues).
void sys_draw_version_label();  // "Ver1.01" on a half-transparent box at the top left
void machine_draw_id_boot();    // the id at text column 108, row 28, white
// Hidden id view of the attract cycle: reset when the cycle begins, one step per attract frame.
void machine_reset_id_view();
void machine_id_view_step();
// The unlock detector of the view: one call per frame, 1 once the sequence was entered (wait 3 s,
// P1 START four times within one second, then hold it 2 s).
int machine_id_unlock_step();
int machine_id_view_state();  // 0..3 (tests)

// What the drawing needs of the renderer and the inputs; every row has a default (the bitmap
// text, the 2D queue, the screens' x offsets, the logical switches and the pending coins). Null
// rows keep theirs.
struct machine_links {
  void (*text_locate)(int column, int row);
  void (*text_set_color)(uint32_t argb);
  void (*text_print)(const char *text);  // at the cursor
  void (*text_print_at)(int font, int x, int y, uint32_t argb, const char *text);  // glyph set, 8 x 16
  void (*fill_rect)(int x1, int y1, int x2, int y2, uint32_t argb);
  void (*set_screen_x_offset)(int screen, int pixels);
  int (*switch_down)(int sw);     // logical switch held
  int (*switch_pressed)(int sw);  // logical switch went down this frame
  int (*pending_coins)();
};
void machine_set_links(const machine_links *links);  // null restores every default

// Forgets the edition, SPEC letter, id, variant and view (tests; the region has its own reset).
void machine_reset_for_tests();
