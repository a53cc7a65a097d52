// The service mode's inputs and drawing with their real defaults, the Shift-JIS text cache, the
// settings writes and the trace lines.
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "core/window.h"
#include "gfx/math.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "io/input.h"
#include "platform/os/settings.h"
#include "platform/os/text_codec.h"
#include "testmode/test_mode_local.h"

namespace {
// Puts the service mode's inputs and drawing behind two function tables, which start with the real
// functions and can be replaced whole. The small wrappers here fit functions with other parameters
// to the table's form. Beside them are the text conversion with its cache, the settings save with
// its counts, and a trace switched by a setting.
int service_pressed() { return input_service_sw_pressed(0); }
int service_down() { return input_get_service_sw(0); }

void cell_text(int column, int row, uint32_t color, const char *text) {
  text_locate(column, row);
  text_set_color(color);
  text_printf("%s", text);
}
void text_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *text) {
  text_print_at(mode, flags, color, x, y, "%s", text);
}
void dx_text(int x, int y, uint32_t color, uint32_t flags, const char *text) {
  text_dxfont_printf(x, y, color, flags, 0, "%s", text);
}
void fill_rect(float x1, float y1, float x2, float y2, uint32_t color, int layer, int blend) {
  prim2d_fill_rect(x1, y1, x2, y2, color, 0, 0, layer, blend);
}

const test_input_links kRealInputs = {
    /*switch_pressed*/ input_switch_pressed,
    /*switch_down*/ input_get_switch,
    /*test_pressed*/ input_test_sw_pressed,
    /*test_down*/ input_get_test_sw,
    /*service_pressed*/ service_pressed,
    /*service_down*/ service_down,
    /*opt_pressed*/ input_player_opt_pressed,
    /*key_pressed*/ sys_key_pressed,
    /*key_down*/ sys_key_down,
    /*async_key_down*/ sys_async_key_down,
};
const test_draw_links kRealDrawing = {
    /*cell_text*/ cell_text,
    /*text_at*/ text_at,
    /*dx_text*/ dx_text,
    /*fill_rect*/ fill_rect,
    /*outline*/ util_rect_outline_layer,
};
test_input_links g_in = kRealInputs;
test_draw_links g_draw = kRealDrawing;
int g_written = 0, g_failed = 0;
// -1 means the setting has not been read; tm_trace_on reads it once and keeps 0 or 1.
int g_trace = -1;
}  // namespace

const test_input_links &tm_in() { return g_in; }
const test_draw_links &tm_draw() { return g_draw; }
// The table is copied, so the caller's own need not outlive the call; null brings the real one
// back.
void test_set_input_links(const test_input_links *links) { g_in = links ? *links : kRealInputs; }
void test_set_draw_links(const test_draw_links *links) { g_draw = links ? *links : kRealDrawing; }

const char *tm_sjis(const char *utf8) {
  // The key is the pointer, not the characters, so pass literals: a reused buffer would get its
  // first text's form again. Map entries do not move, so returned pointers stay valid. A failed
  // conversion is kept as an empty text and logged once.
  static std::map<const char *, std::string> cache;
  auto it = cache.find(utf8);
  if (it != cache.end()) return it->second.c_str();
  char buf[512];
  if (os_utf8_to_cp932(utf8, buf, sizeof buf) < 0) {
    sys_log("TEST: a text has no Shift-JIS form\n");
    buf[0] = 0;
  }
  return cache.emplace(utf8, buf).first->second.c_str();
}

bool tm_trace_on() {
  if (g_trace < 0) g_trace = os_setting_int("HB_TRACE_FLOW", 0, 0, 1);
  return g_trace == 1;
}

void tm_trace(const char *fmt, ...) {
  if (!tm_trace_on()) return;
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  sys_log("TEST %s\n", buf);
}

int tm_save_settings(const char *screen) {
  int r = cfg_save();
  // Only a result of 1 counts as written; the raw result still goes back to the caller.
  if (r == 1) ++g_written;
  else ++g_failed;
  tm_trace("save %s %d", screen, r);
  return r;
}

void test_get_save_counts(int *written, int *failed) {
  if (written) *written = g_written;
  if (failed) *failed = g_failed;
}

// Clears the counts and has the trace setting read again; the link tables stay as set.
void tm_reset_links_for_tests() {
  g_written = g_failed = 0;
  g_trace = -1;
}
