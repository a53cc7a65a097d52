// The raw input snapshot and the logical input layer ("MAIN LOOP").
#include "io/input.h"

#include <cstring>

#include "core/coin.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "io/dio.h"
#include "io/io_settings.h"
#include "io/wcdio.h"
#include "platform/os/settings.h"

namespace {

struct input_axis {
  float value;
  uint16_t raw;
  uint16_t centre, max, min;
};

struct input_logical_state {
  input_axis axes[8];
  uint8_t sw[18], sw_prev[18];
  uint8_t btn[3][4], btn_prev[3][4];  // option, shoulder, gun-data
  uint16_t axis_map[8];
  uint16_t switch_map[18];
  uint16_t button_map[3][4];
  uint8_t calibration[124];
};

uint8_t g_cur[kSnapshotSize], g_prev[kSnapshotSize];
// HB_IO_TRACE=1 logs every logical switch change (headless runs check their scripts with it).
const bool g_trace = os_setting_int("HB_IO_TRACE", 0, 0, 1) != 0;
input_logical_state g_log;

int byte_at(int off) { return g_cur[off]; }
int pressed_at(int off) { return g_cur[off] && !g_prev[off]; }
int word_at(int off) { return g_cur[off] | (g_cur[off + 1] << 8); }

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void read_calibration(int i, int *centre, int *max, int *min) {
  uint8_t area[124];
  io_settings_calibration_area(area);
  *centre = le16(area + 6 * i);
  *max = le16(area + 6 * i + 2);
  *min = le16(area + 6 * i + 4);
}

}  // namespace

void input_raw_reset() {
  std::memset(g_cur, 0, sizeof g_cur);
  std::memset(g_prev, 0, sizeof g_prev);
  uint32_t dip[2];
  input_get_dipsw(dip);
  for (int i = 0; i < 4; ++i) {
    g_cur[160 + i] = static_cast<uint8_t>(dip[0] >> (8 * i));
    g_cur[164 + i] = static_cast<uint8_t>(dip[1] >> (8 * i));
  }
  coin_init();
  input_raw_refresh();
  coin_update();
}

void input_raw_refresh() {
  std::memcpy(g_prev, g_cur, sizeof g_cur);
  dio_copy_analog(g_cur + 96);
  dio_copy_latched(g_cur + 48);  // takes the latched inputs: presses after this go to the next frame
  dio_copy_inputs(g_cur);
  coin_update();
  wcdio_copy_inputs(g_cur + 116);
}

const uint8_t *input_raw_current() { return g_cur; }
const uint8_t *input_raw_previous() { return g_prev; }

int input_get_test_sw() { return byte_at(4); }
int input_test_sw_pressed() { return pressed_at(4); }
int input_get_coin_sw(int i) { return i >= 0 && i < 2 ? byte_at(5 + i) : 0; }
int input_get_service_sw(int i) { return i >= 0 && i < 2 ? byte_at(7 + i) : 0; }
int input_service_sw_pressed(int i) { return i >= 0 && i < 2 ? pressed_at(7 + i) : 0; }
int input_get_din(int i) { return i >= 0 && i < 18 ? byte_at(9 + i) : 0; }
int input_get_adin(int i) { return i >= 0 && i < 8 ? byte_at(27 + i) : 0; }
int input_get_coin_count(int i) { return i == 0 ? word_at(38) : 0; }
int input_get_ain(int i) { return i >= 0 && i < 8 ? word_at(100 + 2 * i) : 0; }
int input_get_ain_raw(int i) { return input_get_ain(i); }
int input_get_wcdio_opt(int g) { return g >= 0 && g < 4 ? byte_at(121 + g) : 0; }
int input_wcdio_opt_pressed(int g) { return g >= 0 && g < 4 ? pressed_at(121 + g) : 0; }
int input_get_wcdio_shoulder(int g) { return g >= 0 && g < 4 ? byte_at(125 + g) : 0; }
int input_get_wcdio_gundata(int g) { return g >= 0 && g < 4 ? byte_at(129 + g) : 0; }
int input_get_wcdio_opt_count(int g) { return g >= 0 && g < 4 ? word_at(134 + 2 * g) : 0; }
int input_get_wcdio_shoulder_count(int g) { return g >= 0 && g < 4 ? word_at(142 + 2 * g) : 0; }
int input_get_wcdio_gundata_count(int g) { return g >= 0 && g < 4 ? word_at(150 + 2 * g) : 0; }

int dio_get_dipsw(uint8_t out[8]) {
  std::memset(out, 0, 8);
  if (wcdio_state() < 5) return 0;  // the gun I/O board never read its switches
  uint32_t dip[2];
  input_get_dipsw(dip);
  out[4] = static_cast<uint8_t>(dip[1]);
  out[5] = static_cast<uint8_t>(dip[1] >> 8);
  return 1;
}

void input_raw_poke(int offset, const uint8_t *bytes, int n) {
  if (offset < 0 || n < 0 || offset + n > kSnapshotSize) return;
  std::memcpy(g_cur + offset, bytes, static_cast<size_t>(n));
}

float input_axis_value(int raw, int centre, int max, int min) {
  int delta = raw - centre;
  int range = delta >= 0 ? max - centre : centre - min;
  if (delta == 0) return 0.0f;
  if (range == 0) return 1.0f;
  if (range < 0) return 0.0f;  // inverted calibration: uncalibrated
  float x = static_cast<float>(delta) / static_cast<float>(range);
  if (x <= 0.15f && x >= -0.15f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  if (x < -1.0f) return -1.0f;
  return x;
}

void input_logical_reset() {
  std::memset(&g_log, 0, sizeof g_log);
  io_settings_calibration_area(g_log.calibration);
  for (int i = 0; i < 8; ++i) {
    g_log.axis_map[i] = static_cast<uint16_t>(i);
    g_log.axes[i].centre = le16(g_log.calibration + 6 * i);
    g_log.axes[i].max = le16(g_log.calibration + 6 * i + 2);
    g_log.axes[i].min = le16(g_log.calibration + 6 * i + 4);
  }
  for (int i = 0; i < 18; ++i) g_log.switch_map[i] = static_cast<uint16_t>(i);
  for (auto &grp : g_log.button_map)
    for (int p = 0; p < 4; ++p) grp[p] = static_cast<uint16_t>(p);
  wcdio_force_lamps(0);
}

void input_logical_update() {
  for (int i = 0; i < 8; ++i) {
    int a = g_log.axis_map[i];
    int raw = input_get_ain(a);
    int centre, max, min;
    read_calibration(a < 8 ? a : 0, &centre, &max, &min);
    g_log.axes[i].raw = static_cast<uint16_t>(raw);
    g_log.axes[i].value = input_axis_value(raw, centre, max, min);
  }
  for (int i = 0; i < 18; ++i) {
    g_log.sw_prev[i] = g_log.sw[i];
    g_log.sw[i] = static_cast<uint8_t>(input_get_din(g_log.switch_map[i]));
    if (g_trace && g_log.sw[i] != g_log.sw_prev[i])
      sys_log("I/O: switch %d %s at frame %u\n", i, g_log.sw[i] ? "down" : "up", frame_get_count());
  }
  if (g_trace) {  // TEST and SERVICE are read raw
    static const int kRaw[3] = {4, 7, 8};
    static const char *const kNames[3] = {"test", "service 0", "service 1"};
    for (int k = 0; k < 3; ++k)
      if (!g_cur[kRaw[k]] != !g_prev[kRaw[k]])
        sys_log("I/O: %s %s at frame %u\n", kNames[k], g_cur[kRaw[k]] ? "down" : "up", frame_get_count());
  }
  for (int p = 0; p < 4; ++p) {
    for (int grp = 0; grp < 3; ++grp) g_log.btn_prev[grp][p] = g_log.btn[grp][p];
    g_log.btn[0][p] = static_cast<uint8_t>(input_get_wcdio_opt(g_log.button_map[0][p]));
    g_log.btn[1][p] = static_cast<uint8_t>(input_get_wcdio_shoulder(g_log.button_map[1][p]));
    g_log.btn[2][p] = static_cast<uint8_t>(input_get_wcdio_gundata(g_log.button_map[2][p]));
  }
}

float input_get_axis(int i) {
  if (i < 0 || i > 7) return 0.0f;
  float v = g_log.axes[i].value;
  if (i % 2 == 0) return v;
  return -v < 0.0f ? 0.0f : -v;
}

int input_get_axis_raw(int i) { return i >= 0 && i < 8 ? g_log.axes[i].raw : 0; }

int input_get_axis_calibration(int i, int *max, int *min, int *centre) {
  int c = 0, mx = 0, mn = 0;
  if (i >= 0 && i < 8) read_calibration(i, &c, &mx, &mn);
  if (max) *max = mx;
  if (min) *min = mn;
  if (centre) *centre = c;
  return 1;
}

int input_get_switch(int i) { return i >= 0 && i < 18 ? g_log.sw[i] : 0; }
int input_switch_pressed(int i) { return i >= 0 && i < 18 ? g_log.sw[i] && !g_log.sw_prev[i] : 0; }

namespace {
int button(int grp, int p) { return p >= 0 && p < 4 ? g_log.btn[grp][p] : 0; }
int button_pressed(int grp, int p) { return p >= 0 && p < 4 ? g_log.btn[grp][p] && !g_log.btn_prev[grp][p] : 0; }
}  // namespace

int input_get_player_opt(int p) { return button(0, p); }
int input_player_opt_pressed(int p) { return button_pressed(0, p); }
int input_get_player_shoulder(int p) { return button(1, p); }
int input_player_shoulder_pressed(int p) { return button_pressed(1, p); }
int input_get_player_gundata(int p) { return button(2, p); }
int input_player_gundata_pressed(int p) { return button_pressed(2, p); }
