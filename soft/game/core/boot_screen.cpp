// The boot windows, their text primitives, the boot log, the information line, the firmware status
// display, the network error panel calls and the operator screens of the boot sequence.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "core/fatal.h"
#include "core/frame_timing.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/window.h"
#include "io/iobus.h"
#include "net/online.h"
#include "platform/os/clock.h"
#include "platform/video/boot_canvas.h"
#include "testmode/test_mode.h"

namespace {
constexpr int kVkLeftControl = 162;

struct boot_windows {
  bool created;     // "BOOT WINDOW" exists
  bool font_open;
  int log_lines;
  uint32_t log_colour;
  uint32_t fg[kBootWindows], bg[kBootWindows];
  int drawn_status;  // the firmware status code drawn in this step
};
boot_windows g_bw = {false, false, 0, kBootWhite, {kBootWhite, kBootWhite}, {0, 0}, 0};

// Formats into the 128-byte buffer; the length drawn.
int format(char (&buf)[128], const char *fmt, va_list ap) {
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n < 0) n = 0;
  return n > 127 ? 127 : n;
}

void draw(int x, int y, uint32_t fg, uint32_t bg, const char *text, int n) {
  if (!g_bw.font_open || n <= 0) return;
  vid_boot_text(boot_current_window(), x, y, fg, bg, text, n);
}

void centred(int y, uint32_t colour, const char *text) { boot_printf(2, 320, y, colour, "%s", text); }
int centre_x(const char *text) { return 320 - static_cast<int>(std::strlen(text) / 2) * 8; }

boot_record &rec() { return *boot_get_record(); }

// The fatal and gun board screens: the title and the code 2-1003-<sub> red at y 240 and 304, the
// prompt white at y 360, all centred.
void error_lines(const char *title, int code_sub, const char *prompt) {
  char code[18];
  centred(240, kBootRed, title);
  fatal_format_code(code, 2, 1003, code_sub);
  centred(304, kBootRed, code);
  centred(360, kBootWhite, prompt);
}
bool test_down() { return rec().input[4] != 0; }
bool service_down() { return rec().input[7] != 0; }
bool check_mode() { return test_get_check_mode() != 0; }
bool lctrl_in_check_mode() { return check_mode() && sys_async_key_down(kVkLeftControl); }
}  // namespace

void boot_create_windows() {
  g_bw.log_lines = 0;
  g_bw.log_colour = kBootWhite;
  // Borderless unless "FULLSCREEN" is 0, as the game windows are.
  int fs = ini_get_int("FULLSCREEN");
  bool borderless = fs == kIniAbsent || fs != 0;
  g_bw.created = vid_boot_window_create(0, "BOOT WINDOW", 0, 0, borderless) == 0;
  vid_boot_window_create(1, "BOOT SUB WINDOW", 640, 0, borderless);
}

void boot_destroy_windows() {
  vid_boot_window_destroy(0);
  vid_boot_window_destroy(1);
  g_bw.created = false;
}

int boot_font_open() {
  if (!g_bw.created) return 1;
  g_bw.font_open = true;
  return vid_boot_font_ok() ? 0 : 1;
}

int boot_font_close() {
  if (!g_bw.created) return 1;
  g_bw.font_open = false;
  // Only the code this step drew is cleared: one the bus thread set after the draw is drawn at
  // the end of the next step instead of being lost.
  int drawn = g_bw.drawn_status;
  rec().bios_status.compare_exchange_strong(drawn, 0);
  g_bw.drawn_status = 0;
  rec().bios_drawn = 0;
  return 0;
}

int boot_current_window() { return boot_get_no_mirror_flip() ? 0 : 1; }

void boot_clear() {
  if (g_bw.font_open) vid_boot_clear(boot_current_window());
}

void boot_text(int length, const char *text, int y, int x) {
  int w = boot_current_window();
  draw(x, y, g_bw.fg[w], g_bw.bg[w], text, length);
}

void boot_set_background(uint32_t colour) { g_bw.bg[boot_current_window()] = colour; }
void boot_set_foreground(uint32_t colour) { g_bw.fg[boot_current_window()] = colour; }

void boot_printf(int flags, int x, int y, uint32_t colour, const char *fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  int n = format(buf, fmt, ap);
  va_end(ap);
  if (flags & 2) x -= (n / 2) * 8;
  else if (flags & 1) x -= n * 8;
  boot_set_background(kBootBlack);
  boot_set_foreground(colour);
  boot_text(n, buf, y, x);
}

void boot_printf_at(int x, int y, const char *fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  int n = format(buf, fmt, ap);
  va_end(ap);
  boot_set_background(kBootBlack);
  boot_set_foreground(kBootWhite);
  boot_text(n, buf, y, x);
}

void boot_log_line(const char *fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  int n = format(buf, fmt, ap);
  va_end(ap);
  sys_log("BOOT %s\n", buf);
  boot_set_background(kBootBlack);
  boot_set_foreground(g_bw.log_colour);
  boot_text(4, "BOOT", 16, 16);
  boot_text(n, buf, (g_bw.log_lines + 2) * 16, 16);
  ++g_bw.log_lines;
}

void boot_set_text_colour(uint32_t colour) { g_bw.log_colour = colour; }

void boot_draw_info_line() {
  boot_printf(0, 472, 16, kBootWhite, "%s %c%c%c", machine_get_game_code(), machine_get_region_char(),
              machine_get_spec_char(), machine_get_revision_char());
}

void boot_set_bios_status(int unit_index, int status) {
  boot_record &r = rec();
  int type = -1;
  if (unit_index >= 0 && unit_index < iobus_node_count()) {
    const iobus_node_record *n = iobus_node_info(unit_index + 1);
    if (n) type = static_cast<int>(n->board_type);
  }
  r.bios_unit.store(unit_index + 1);
  r.bios_type.store(type);
  r.bios_status.store(status);
}

void boot_draw_bios_status() {
  boot_record &r = rec();
  if (r.bios_drawn) return;
  r.bios_drawn = 1;
  const int type = r.bios_type.load(), unit = r.bios_unit.load(), status = r.bios_status.load();
  g_bw.drawn_status = status;
  const char *label = "          ";
  if (type == static_cast<int>(kBoardCardRw)) label = unit == 4 ? "CARD R/W 2" : "CARD R/W 1";
  else if (type == static_cast<int>(kBoardGunIo)) label = "I/O BOARD2";
  else if (type == static_cast<int>(kBoardMainIo)) label = "I/O BOARD1";
  static const char *const kDots[] = {"   ", ".  ", ".. ", "..."};
  const char *updating = "DON'T TURN OFF POWER , WHILE UPDATING BIOS !!";
  switch (status) {
    case 2:
    case 3:
      boot_clear();
      boot_printf(2, 320, 230, kBootRed, "%s BIOS BAD", label);
      centred(270, kBootRed, status == 2 ? "PRESS TEST BUTTON = UPDATE BIOS" : "START UPDATE BIOS");
      break;
    case 4:
      centred(270, kBootRed, "TURN OFF POWER.");
      break;
    case 5: case 6: case 7: case 8: case 9:
      boot_clear();
      boot_printf(2, 320, 230, kBootGreen, "NOW UPDATING %s BIOS%s", label, kDots[status <= 6 ? 0 : status - 6]);
      centred(270, kBootRed, updating);
      break;
    case 10:
      boot_clear();
      boot_printf(2, 320, 230, kBootGreen, "%s BIOS UPDATE OK", label);
      break;
    case 11:
      boot_clear();
      boot_printf(2, 320, 230, kBootRed, "%s BIOS UPDATE BAD", label);
      break;
    default:
      break;
  }
}

void boot_show_net_error(int code) {
  if (code == 1 || code == 5 || code == 911) return;
  rec().net_panel_shown = 1;
  boot_draw_net_error(code);
}

void boot_draw_net_error(int code) {
  if (!g_bw.font_open) return;
  int w = boot_current_window();
  if (w == 0) net_errpanel_build_main(w, code);
  else net_errpanel_build_sub(w, code);
}

int boot_blit_net_error() {
  if (!g_bw.font_open) return 1;
  return boot_current_window() == 0 ? net_errpanel_show_main() : net_errpanel_show_sub();
}

int boot_screen_board_error() {
  boot_record &r = rec();
  switch (r.sub) {
    case 0:
      boot_clear();
      r.sub = 1;
      return 0;
    case 1: {
      char code[18];
      centred(240, kBootRed, "I/O BOARD INITIALIZE ERROR.");
      fatal_format_code(code, 2, 1003, 1);
      centred(264, kBootRed, code);
      const char *prompt = check_mode() ? "PRESS LEFT CONTROL KEY = MAIN MENU" : "PRESS TEST BUTTON = MAIN MENU";
      centred(408, kBootWhite, prompt);
      const int p = centre_x(prompt), s = p + 96;
      struct line {
        const char *label;
        int y, bit, code;
      };
      const line lines[4] = {{"I/O BOARD 1 ", 312, 0, 2}, {"I/O BOARD 2 ", 336, 1, 3},
                             {"CARD R/W 1 ", 360, 2, 4}, {"CARD R/W 2 ", 384, 3, 5}};
      const int count = machine_is_region_j_or_a() ? 4 : 2;
      for (int i = 0; i < count; ++i) {
        boot_printf(0, p, lines[i].y, kBootWhite, "%s", lines[i].label);
        if (r.board_errors & (1 << lines[i].bit)) {
          boot_printf(0, s, lines[i].y, kBootRed, "  BAD");
          fatal_format_code(code, 2, 1003, lines[i].code);
          boot_printf(0, s + 48, lines[i].y, kBootRed, "%s", code);
        } else {
          boot_printf(0, s, lines[i].y, kBootGreen, "  OK ");
        }
      }
      r.sub = 2;
      return 0;
    }
    case 2:
      if (lctrl_in_check_mode() || test_down()) r.sub = 3;
      return 0;
    default:
      boot_clear();
      return 1;
  }
}

int boot_screen_board_fatal() {
  boot_record &r = rec();
  switch (r.sub) {
    case 0:
      boot_clear();
      r.sub = 1;
      return 0;
    case 1:
      error_lines("I/O BOARD INITIALIZE FATAL ERROR.", 0, check_mode() ? "PRESS LEFT CONTROL KEY" : "PLEASE REBOOT");
      r.sub = 2;
      return 0;
    case 2:
      if (!check_mode()) {
        os_sleep_ms(16);  // for ever: the operator must switch the machine off
        return 0;
      }
      if (lctrl_in_check_mode()) {
        boot_clear();
        r.sub = 3;
      }
      return 0;
    default:
      return 1;
  }
}

int boot_screen_cfg_broken() {
  if (check_mode()) return 1;
  boot_record &r = rec();
  switch (r.sub) {
    case 0:
      boot_clear();
      r.sub = 1;
      return 0;
    case 1: {
      const char *prompt = "PRESS SERVICE BUTTON = REPAIRE CONFIGRATION FILE.";
      centred(240, kBootWhite, "CONFIGRATION FILE IS BROKEN.");
      centred(264, kBootWhite, prompt);
      static const char *const kLines[4] = {"SYSTEM DATA BROKEN.", "RANKING DATA BROKEN.", "BOOKKEEP DATA BROKEN.",
                                            "TESTMODE DATA BROKEN."};
      const int bad = cfg_get_bad_sections();
      int y = 288;
      for (int s = 0; s < 4; ++s)
        if (bad & (1 << s)) {
          boot_printf(0, centre_x(prompt), y, kBootWhite, "%s", kLines[s]);
          y += 24;
        }
      r.sub = 2;
      return 0;
    }
    case 2:
      if (sys_get_no_iob() || service_down()) r.sub = 3;
      return 0;
    default:
      return 1;
  }
}

int boot_screen_cfg_missing() {
  if (check_mode()) return 1;
  boot_record &r = rec();
  switch (r.sub) {
    case 0:
      boot_clear();
      r.sub = 1;
      return 0;
    case 1:
      centred(240, kBootWhite, "CONFIGRATION FILE IS NOT FOUND.");
      centred(264, kBootWhite, "PRESS SERVICE BUTTON = CREATE NEW CONFIGRATION FILE.");
      if (sys_get_no_iob() || service_down()) r.sub = 2;
      return 0;
    default:
      return 1;
  }
}

int boot_screen_gun_error() {
  boot_record &r = rec();
  switch (r.sub) {
    case 0:
      boot_clear();
      r.sub = 1;
      return 0;
    case 1:
      error_lines("GUN BOARD INITIALIZE ERROR.", 6,
                  check_mode() ? "PRESS LEFT CONTROL KEY = MAINMENU." : "PRESS TEST BUTTON = MAIN MENU.");
      r.sub = 2;
      [[fallthrough]];
    case 2:
      if (sys_get_no_iob() || lctrl_in_check_mode() || test_down()) r.sub = 3;
      return 0;
    default:
      boot_clear();
      return 1;
  }
}

int boot_screen_backup_init() {
  static const char kComplete[] = "INITIALIZING THE BACKUP RAM COMPLETE.";
  boot_record &r = rec();
  const char *line = "";
  int result = 0;
  switch (r.sub) {
    case 0:
      boot_clear();
      r.settings = cfg_get_block();
      r.sub = 1;
      break;
    case 1:
      // The line only after a save that worked; three failed saves end the screen.
      cfg_fill_defaults(r.settings);
      if (cfg_save()) {
        r.sub = 2;
        line = kComplete;
      } else if (++r.save_failures >= 3) {
        sys_log("boot: the settings cannot be written\n");
        fatal_halt(2, 1005, 3);
        return 1;
      }
      break;
    case 2:
      if (!test_down()) {
        r.sub = 3;
        break;
      }
      if (!r.hold_timed) {
        r.hold_timed = 1;
        r.hold_start = frame_get_ms();
      }
      if (frame_get_ms() - r.hold_start < 3000) {
        line = kComplete;
      } else {
        ++r.release_prompts;
        line = "PLEASE RELEASE THE TEST BUTTON.";
      }
      break;
    default:
      result = 1;
      break;
  }
  if (!result && *line) centred(240, kBootWhite, line);
  if (r.release_prompts == 1 && r.sub == 2 && *line == 'P') boot_clear();
  return result;
}

void boot_screen_reboot() {
  boot_clear();
  if (cfg_get_language() == 6) {
    centred(180, kBootWhite, "\x83""f\x81[\x83^\x82\xCC\x8DX\x90V\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD");
    centred(200, kBootWhite, "\x8D\xC4\x8BN\x93\xAE\x82\xCC\x95K\x97v\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7");
    centred(220, kBootWhite, "\x93""d\x8C\xB9\x82\xF0\x82\xA8\x90\xD8\x82\xE8\x89\xBA\x82\xB3\x82\xA2");
  } else {
    centred(180, kBootWhite, "GAME DATA IS UPDATED.");
    centred(200, kBootWhite, "PLEASE REBOOT THE MACHINE");
    centred(220, kBootWhite, "");
  }
  if (boot_mirror_copy_failed()) centred(260, kBootRed, "DATA COPY TO DRIVE F: FAILED.");
}
