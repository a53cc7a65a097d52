// The analog input pages of a cabinet with sticks, pedals and levers: the viewer and the
// calibration of the axes' centre and range. Their own screen table; no menu lists it.
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "gfx/text.h"
#include "io/input.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Shows the live state of the sticks, pedals, levers and buttons, and records a new centre and
// range for eight axes. The calibration page first runs a two-item menu and then a step machine,
// both on g_cal, which its init fills from the settings block. Readings change only the edited
// copy; the settings block is written in the last step and only after a yes. Both run functions
// are called once a frame and give -1 to close.
constexpr uint32_t kBlue = 0xFF0000FFu;
// The eight axes take 48 bytes of this area; the rest is carried through the copies unchanged.
constexpr int kAxisArea = 0, kAxisAreaSize = 124;

void outline(int x, int y, int w, int h, uint32_t c) { tm_draw().outline(x, y, w, h, c, 1); }
void fill(int x1, int y1, int x2, int y2, uint32_t c) {
  tm_draw().fill_rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                      c, 1, 6);
}
}  // namespace

int32_t analog_check_run() {
  tm_cell(32, 2, kTmWhite, "CENTER");
  tm_cell(16, 5, kTmWhite, "LEFT");
  tm_cell(14, 13, kTmWhite, "X:%.03f\nY:%.03f\n", static_cast<double>(input_get_axis(0)),
          static_cast<double>(input_get_axis(2)));
  tm_cell(49, 5, kTmWhite, "RIGHT");
  tm_cell(48, 13, kTmWhite, "X:%.03f\nY:%.03f\n", static_cast<double>(input_get_axis(4)),
          static_cast<double>(input_get_axis(6)));
  tm_cell(61, 8, kTmWhite, "PEDAL 0");
  tm_cell(60, 16, kTmWhite, "%.03f\n", static_cast<double>(input_get_axis(1)));
  tm_cell(5, 8, kTmWhite, "PEDAL 3");
  tm_cell(5, 16, kTmWhite, "%.03f\n", static_cast<double>(input_get_axis(7)));
  tm_cell(20, 18, kTmWhite, "-- BUTTONS --\n\n");
  for (int line = 0; line * 4 < 18; ++line) {
    char b[64];
    int n = 0;
    for (int i = line * 4; i < line * 4 + 4 && i < 18; ++i)
      n += std::snprintf(b + n, sizeof b - static_cast<size_t>(n), "b%02d %d ", i, tm_in().switch_down(i));
    tm_cell(20, 20 + line, kTmWhite, "%s", b);
  }
  const int sticks[2][3] = {{170, 0, 2}, {470, 4, 6}};
  for (const auto &s : sticks) {
    outline(s[0], 150, 100, 100, kTmWhite);
    const int dx = static_cast<int>(50.0f * input_get_axis(s[2])), dy = static_cast<int>(50.0f * input_get_axis(s[1]));
    fill(s[0] + dx - 2, 150 - dy - 2, s[0] + dx + 2, 150 - dy + 2, kTmRed);
  }
  // Each row is the axis, the frame's x and y, then the fill's left and bottom edge. The frame
  // position is taken as its centre: 70, 200 with a size of 50 by 100 puts the fill's left edge at
  // 46 and its bottom at 249.
  const int bars[4][5] = {{1, 70, 200, 46, 249}, {3, 270, 100, 246, 149}, {5, 370, 100, 346, 149}, {7, 570, 200, 546, 249}};
  for (const auto &b : bars) {
    outline(b[1], b[2], 50, 100, kTmWhite);
    // The bar grows upwards from its bottom edge: an axis at 0.5 gives a height of 49.
    const int h = static_cast<int>(98.0f * input_get_axis(b[0]));
    fill(b[3], b[4] - h, b[3] + 49, b[4], b[0] == 7 ? kBlue : kTmRed);
  }
  tm_cell(20, 26, kTmWhite, "PRESS Q : EXIT\n");
  return tm_in().switch_pressed(4) ? -1 : 0;
}

namespace {
struct calib_page {
  test_editor_state st;
  int32_t running, step, choice, frames, save_result;
  uint8_t def[kAxisAreaSize], saved[kAxisAreaSize], edited[kAxisAreaSize];
};
calib_page g_cal;

// An axis record is three 16-bit fields, low byte first. Axis 2, kMin is at 2 * 6 + 2 * 2, bytes
// 16 and 17.
uint16_t get16(const uint8_t *a, int axis, int field) {
  const uint8_t *p = a + 6 * axis + 2 * field;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void put16(uint8_t *a, int axis, int field, int v) {
  uint8_t *p = a + 6 * axis + 2 * field;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
enum { kCentre = 0, kMax = 1, kMin = 2 };

// The calibration steps; -1 when the page is to close.
int32_t calibration_steps() {
  calib_page &c = g_cal;
  tm_cell(20, 2, kTmWhite, "GAME I/O CALIBRATION");
  switch (c.step) {
    case 0:
      // The range starts inside out, maximum 0 and minimum 65535, so that the first readings
      // replace both and nothing of the old range is left.
      for (int a = 0; a < 8; ++a) {
        put16(c.edited, a, kMax, 0);
        put16(c.edited, a, kMin, 0xFFFF);
      }
      c.step = 1;
      return 0;
    case 1:
      tm_cell(20, 4, kTmWhite, "STICK NI SAWARAZU NI\n");
      tm_cell(20, 6, kTmWhite, "NANIKA BUTTON WO OSHITE NE.");
      if (tm_execute()) {
        // The sticks must be at rest now, because step 2 uses this centre to tell the two sides
        // apart.
        for (int a = 0; a < 8; ++a) put16(c.edited, a, kCentre, input_get_axis_raw(a));
        c.step = 2;
      }
      return 0;
    case 2:
      tm_cell(20, 4, kTmWhite, "PLEASE BUN MAWASHI ALL STICKS\n");
      tm_cell(20, 5, kTmWhite, "AND ALL PEDAL AND ALL LEVER.");
      tm_cell(20, 7, kTmWhite, "MAWASHI TARA BUTTON WO OSHITE NE.");
      for (int a = 0; a < 8; ++a) {
        // Each reading is pulled a twentieth of its value towards the centre, so the full range is
        // reached a little before the end of travel. With a centre of 32768, a reading of 60000
        // counts as 57000 and one of 2000 as 2100.
        const int v = input_get_axis_raw(a), e = v / 20;
        const int w = v < get16(c.edited, a, kCentre) ? v + e : v - e;
        // Each extreme on its own: one reading can set both at the start.
        if (w > get16(c.edited, a, kMax)) put16(c.edited, a, kMax, w);
        if (w < get16(c.edited, a, kMin)) put16(c.edited, a, kMin, w);
      }
      if (tm_execute()) c.step = 3;
      return 0;
    case 3:
      test_prompt_save_changes(c.choice);
      if (tm_yes_no_toggle()) c.choice ^= 1;
      else if (tm_execute()) {
        c.step = 4;
        c.frames = 0;
      }
      return 0;
    default:
      // The copy and the save happen on the first frame of this step only; the remaining frames
      // just hold the message, 60 in all.
      if (c.frames == 0 && c.choice) {
        std::memcpy(cfg_get_block()->bytes + kAxisArea, c.edited, kAxisAreaSize);
        c.save_result = tm_save_settings("CALIBRATION");
      }
      if (!c.choice) test_msg_no_modification();
      else if (c.save_result) test_msg_now_saving();
      else test_msg_save_failed();
      return ++c.frames >= 60 ? -1 : 0;
  }
}
}  // namespace

void analog_calibration_init() {
  // Clearing the whole page also puts it back to the menu and to step 0, so a second visit does
  // not resume an old calibration.
  std::memset(&g_cal, 0, sizeof g_cal);
  std::memcpy(g_cal.def, test_get_factory_block()->bytes + kAxisArea, kAxisAreaSize);
  std::memcpy(g_cal.saved, cfg_get_block()->bytes + kAxisArea, kAxisAreaSize);
  std::memcpy(g_cal.edited, cfg_get_block()->bytes + kAxisArea, kAxisAreaSize);
}

int32_t analog_calibration_run() {
  calib_page &c = g_cal;
  if (c.running) return calibration_steps();
  if (c.st.state == 0) {
    // The cursor opens on EXIT, so confirming at once leaves without touching anything.
    c.st.cursor = 1;
    c.st.state = 1;
  } else if (tm_next_item() || tm_prev_item()) {
    // With two items, next and previous are the same move.
    c.st.cursor ^= 1;
  }
  tm_cell(20, 2, kTmWhite, "  CALIBRATION MENU  ");
  tm_cell(20, 4, c.st.cursor == 0 ? kTmRed : kTmWhite, "  %s  ", "LETS CALIBRATION");
  tm_cell(20, 6, c.st.cursor == 1 ? kTmRed : kTmWhite, "  %s  ", "EXIT");
  if (!tm_execute()) return 0;
  if (c.st.cursor == 1) return -1;
  c.running = 1;
  return 0;
}

namespace {
// These fill the init and exit slots of screens that have nothing to do there.
void no_init() {}
void no_exit() {}
}  // namespace

const test_screen kAnalogScreens[3] = {
    {0, "TANKS I/O CHECK", no_init, analog_check_run, no_exit, nullptr},
    {0, "TANKS I/O CALIBRATION", analog_calibration_init, analog_calibration_run, no_exit, nullptr},
    {0, "EXIT", nullptr, nullptr, nullptr, nullptr},
};
