// GUN CHECK: the sensor units and guns, the frequency id, the LED board check, the five-point
// calibration, the erase and the save on leaving.
#include <cmath>
#include <cstring>

#include "core/settings.h"
#include "core/sound.h"
#include "gfx/display.h"
#include "gfx/text.h"
#include "io/gunsensor.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode.h"
#include "testmode/test_mode_local.h"

namespace {
// Runs the gun test page as a state machine: gun_check_step is called once a frame, draws the page
// named by g_page.step and moves on through set_step. The main page leads to calibration, the LED
// check or the leaving page, and the first two come back to it. New calibration lives in the
// sensor driver and in g_page.calibrated until leaving_page either writes it to the live settings
// block and saves, or puts the stored values back. gun_check_start must run first, as it takes the
// starting mask the leaving page depends on, and gun_check_end closes the page.
constexpr uint32_t kBlack = 0xFF000000u, kYellow = 0xFFFFFF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kGunColours[4] = {0xFFFF0000u, 0xFF4040FFu, 0xFF00FF00u, 0xFFFFFF00u};
constexpr int kShotSe = 265;
constexpr int kVkE = 0x45;
constexpr int kEraseHoldFrames = 150;

struct hit_marker {
  int32_t frames;
  int16_t x, y;
};

struct gun_page {
  int32_t step;        // 0 main, 1 calibration, 2 LED board check, 3 leaving, 4 closing message
  int32_t calib_step;  // also the main page's first-frame flag
  // calibrated holds one bit per gun, so 5 means guns 0 and 2 are done. choice is 1 to save and 0
  // to discard.
  int32_t gun, frequency_id, choice, frames, calibrated, erase_hold;
  int32_t start_mask;  // the stored mask as the page opened
  int32_t point;
  int32_t xs[5], ys[5];
  // Zero means the save failed; it is read only when choice is 1, so the discard path need not set
  // it.
  int32_t save_result;
  gunsensor_cal before;  // the driver's record as the calibration began
  hit_marker markers[4];
};
gun_page g_page;
// The caller's copy of the gun data, not owned here; leaving_page refreshes it unless it is null.
uint8_t *g_edited = nullptr;

uint8_t *live() { return cfg_get_block()->bytes; }
int stored_frequency() { return live()[kCfgGunFrequency] | live()[kCfgGunFrequency + 1] << 8; }
// The cast sign-extends, so a stored 0xFFFF reads as -1. calibrated and start_mask both start from
// this one value and therefore compare equal until a bit changes.
int stored_mask() { return static_cast<int16_t>(live()[kCfgGunMask] | live()[kCfgGunMask + 1] << 8); }
// Low byte first, as the two readers above expect. This touches only the live block; leaving_page
// calls tm_save_settings to keep the change.
void store_u16(int offset, int v) {
  live()[offset] = static_cast<uint8_t>(v);
  live()[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// A record is 20 bytes: two 16-bit centres, low byte first, then four floats at 4, 8, 12 and 16.
// memcpy is needed because the byte block gives no promise of float alignment.
gunsensor_cal stored_cal(int g) {
  const uint8_t *r = live() + kCfgGunCalibration + 20 * g;
  gunsensor_cal c;
  c.centre_x = static_cast<int16_t>(r[0] | r[1] << 8);
  c.centre_y = static_cast<int16_t>(r[2] | r[3] << 8);
  std::memcpy(&c.gain_left, r + 4, 4);
  std::memcpy(&c.gain_right, r + 8, 4);
  std::memcpy(&c.gain_up, r + 12, 4);
  std::memcpy(&c.gain_down, r + 16, 4);
  return c;
}
// Must mirror stored_cal byte for byte, or unchanged would compare the driver's record with a
// misread one.
void store_cal(int g, const gunsensor_cal &c) {
  uint8_t *r = live() + kCfgGunCalibration + 20 * g;
  r[0] = static_cast<uint8_t>(c.centre_x);
  r[1] = static_cast<uint8_t>(c.centre_x >> 8);
  r[2] = static_cast<uint8_t>(c.centre_y);
  r[3] = static_cast<uint8_t>(c.centre_y >> 8);
  std::memcpy(r + 4, &c.gain_left, 4);
  std::memcpy(r + 8, &c.gain_right, 4);
  std::memcpy(r + 12, &c.gain_up, 4);
  std::memcpy(r + 16, &c.gain_down, 4);
}
// Exact float comparison works here because store_cal and stored_cal copy the gains bit for bit,
// with no rounding.
bool same_cal(const gunsensor_cal &a, const gunsensor_cal &b) {
  return a.centre_x == b.centre_x && a.centre_y == b.centre_y && a.gain_left == b.gain_left &&
         a.gain_right == b.gain_right && a.gain_up == b.gain_up && a.gain_down == b.gain_down;
}

// Units that answered; guns below twice this are shown and may be calibrated.
int units_present() {
  int n = 0;
  for (int u = 0; u < gunsensor_get_unit_count(); ++u) n += gunsensor_get_unit_status(u) == 1;
  return n;
}
// The width of both screens (two screens until the devices exist).
int total_width() {
  const int w = gfx_get_total_width();
  return w > 0 ? w : 1280;
}

// Without the reset of calib_step the next page would inherit the last one's progress: a finished
// calibration leaves 2 there, and the main page would then skip its first-frame command and marker
// clearing.
void set_step(int step) {
  g_page.step = step;
  g_page.calib_step = 0;
  tm_trace("gun check step %d", step);
}

void box(int x1, int y1, int x2, int y2, uint32_t colour) {
  tm_draw().fill_rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                      colour, 1, 6);
}

int leave_pressed() {
  return tm_in().switch_pressed(0) || tm_in().service_pressed() || tm_in().key_pressed(kVkLControl);
}

void main_page() {
  gun_page &p = g_page;
  const int W = total_width();
  screen_pattern_draw(5, "   GUN CHECK    ");
  tm_draw().outline((48 + W - 49) / 2, (32 + 367) / 2, W - 49 - 48, 367 - 32, kTmGreen, 1);
  if (p.calib_step == 0) {
    gunsensor_queue_command(1);
    std::memset(p.markers, 0, sizeof p.markers);
    p.calib_step = 1;
  }
  if (tm_in().service_pressed()) {
    // Flips between 0 and 1: 1 gives 0, and 0 gives -1, whose low bit is 1. The driver follows at
    // once, while the stored id stays as it was until the save.
    p.frequency_id = (p.frequency_id - 1) & 1;
    gunsensor_set_frequency_id(p.frequency_id);
  }
  box(88, 80, 480, 224, kBlack);
  int row = 6;
  tm_cell(12, row++, kTmWhite, "FREQUENCY ID : %1d\n", p.frequency_id);
  uint32_t serial[2] = {}, data[2] = {}, status[2] = {};
  gunsensor_get_serial_errors(serial);
  gunsensor_get_data_errors(data, status);
  for (int u = 0; u < gunsensor_get_unit_count() && u < 2; ++u) {
    uint8_t dip = 0;
    gunsensor_get_dipsw(u, &dip);
    tm_cell(12, row++, kTmWhite, "BOARD %d VER  : %1d\n", u + 1, gunsensor_get_version(u));
    tm_cell(12, row, kTmWhite, "    DIP SW 1 : %s", (dip & 0x8) ? "O N" : "OFF");
    tm_cell(30, row, kTmWhite, "   SERIAL ERROR :");
    tm_cell(47, row++, serial[u] ? kTmRed : kTmWhite, "%5u\n", serial[u]);
    tm_cell(12, row, kTmWhite, "    DIP SW 2 : %s", (dip & 0x4) ? "O N" : "OFF");
    tm_cell(30, row, kTmWhite, "   DATA ERROR   :");
    tm_cell(47, row, data[u] ? kTmRed : kTmWhite, "%5u", data[u]);
    if (status[u] != 0x75) tm_cell(52, row, kTmWhite, " %02XH\n", status[u] & 0xFF);
    ++row;
  }
  const int guns = 2 * units_present();
  for (int g = 0; g < guns; ++g) {
    box(76 + 320 * g, 252, 196 + 320 * g, 324, kBlack);
    float x = 0, y = 0;
    int off = 0, rx = 0, ry = 0;
    gunsensor_read_gun(g, &x, &y, &off, &rx, &ry);
    // The reading is a fraction of the picture, so it is scaled by the full width of both screens
    // and by 480 lines. With a width of 1280, x = 0.75 lands at 960, on the second screen.
    const int ax = static_cast<int>(x * static_cast<float>(W)), ay = static_cast<int>(y * 480.0f);
    box(ax - 4, ay - 4, ax + 4, ay + 4, kGunColours[g]);
    tm_cell(10 + 40 * g, 16, kGunColours[g], "PLAYER %1d\n", g + 1);
    tm_cell(10 + 40 * g, 17, kTmWhite, "X %02xh  Y %02xh\n", rx & 0xFF, ry & 0xFF);
    if (off) tm_cell(10 + 40 * g, 18, kYellow, "OUT OF SCREEN");
    if (!(p.calibrated & (1 << g))) tm_cell(10 + 40 * g, 19, kYellow, "NOT CALIBRATED");
    // Switches come in pairs per player: 2 * g is START and 2 * g + 1 is the trigger.
    if (tm_in().switch_pressed(2 * g + 1)) {
      snd_play_se(kShotSe);
      p.markers[g] = {60, static_cast<int16_t>(ax), static_cast<int16_t>(ay)};
    }
  }
  box(32, 376, 608, 456, kBlack);
  tm_cell(0, 24, kTmWhite, "                                 P2 START BUTTON = LED BOARD CHECK     \n");
  tm_cell(0, 25, kTmWhite, "                                  SERVICE BUTTON = CHANGE FREQUENCY ID \n");
  tm_cell(0, 26, kTmWhite, "      HOLD TEST BUTTON AND PULL EACH GUN TRIGGER = CALIBRATION         \n");
  tm_cell(0, 27, kTmWhite, "                                 P1 START BUTTON = EXIT                \n");
  // The erase: P3 and P4 START held for 150 frames (or E in the developer build).
  if (tm_in().switch_down(4) && tm_in().switch_down(6)) {
    ++p.erase_hold;
    // The E key only shortcuts the count; both START buttons must still be down.
    if (p.erase_hold >= kEraseHoldFrames || (test_developer_build() && tm_in().key_down(kVkE))) {
      tm_at(3, text_align_hcentre | text_align_vcentre, kYellow, 960, 120, "CALIBRATION DATA ERASED!");
      p.calibrated = 0;
      // Only the mask is cleared, the records themselves stay in the block. The live mask changes
      // at once, which is why the discard path in leaving_page has to write start_mask back.
      store_u16(kCfgGunMask, 0);
    }
  } else {
    p.erase_hold = 0;
  }
  for (int g = 0; g < 4; ++g) {
    hit_marker &m = p.markers[g];
    if (m.frames <= 0) continue;
    // The marker fades out over its 60 frames: 60 left gives alpha 255, 30 gives 127 and 1 gives
    // 4.
    const uint32_t alpha = static_cast<uint32_t>(m.frames * 255 / 60);
    tm_at(2, text_align_hcentre | text_align_vcentre, (kGunColours[g] & 0xFFFFFFu) | alpha << 24, m.x, m.y, "*");
    --m.frames;
  }
}

// 1 when the calibration ends (done or cancelled).
int calibration_page() {
  gun_page &p = g_page;
  const int W = total_width();
  char title[32];
  std::snprintf(title, sizeof title, " P%d  CALIBRATION", p.gun + 1);
  screen_pattern_draw(5, title);
  if (p.calib_step == 0) {
    p.point = 0;
    p.calib_step = 1;
    if (const gunsensor_cal *c = gunsensor_get_calibration(p.gun)) p.before = *c;
  }
  // Reached one call after the fifth good shot. The gun's bit is set only here, so giving up
  // halfway leaves the mask alone.
  if (p.calib_step == 2) {
    p.calibrated |= 1 << p.gun;
    return 1;
  }
  // P1 START gives up, the driver keeps the record it had.
  if (tm_in().switch_pressed(0)) {
    gunsensor_set_calibration(p.gun, p.before);
    return 1;
  }
  // The order is left, right, top, bottom, centre; the arithmetic on d below relies on the centre
  // being index 4. At width 1280 the points are (128,240), (1152,240), (640,48), (640,352) and
  // (640,240).
  const int tx[5] = {128, W - 128, W / 2, W / 2, W / 2}, ty[5] = {240, 240, 48, 352, 240};
  box(tx[p.point] - 16, ty[p.point] - 16, tx[p.point] + 16, ty[p.point] + 16, kBlue);
  if (!tm_in().switch_pressed(2 * p.gun + 1)) return 0;
  float x = 0, y = 0;
  int off = 0, rx = 0, ry = 0;
  // A failed read or a shot off the screen is ignored, and the same point stays up.
  if (!gunsensor_read_gun(p.gun, &x, &y, &off, &rx, &ry) || off) return 0;
  snd_play_se(kShotSe);
  // Takes the raw 0..255 reading, not x and y, and turns it into pixels from the middle: at width
  // 1280, rx = 128 gives 642 - 640 = 2.
  p.xs[p.point] = static_cast<int>(static_cast<float>(rx) * (1.0f / 255.0f) * static_cast<float>(W)) - W / 2;
  p.ys[p.point] = static_cast<int>(static_cast<float>(ry) * (1.0f / 255.0f) * 480.0f) - 240;
  tm_trace("calibration point %d at %02x %02x", p.point, rx & 0xFF, ry & 0xFF);
  if (++p.point < 5) return 0;
  const int d[4] = {p.xs[0] - p.xs[4], p.xs[1] - p.xs[4], p.ys[2] - p.ys[4], p.ys[3] - p.ys[4]};
  // This check also keeps the gain divisions below away from zero.
  for (int v : d)
    if (std::abs(v) < 8) {  // too close to tell a direction: the five points again
      p.point = 0;
      tm_trace("calibration again");
      return 0;
    }
  auto clamp = [](float v) { return v > 10.0f ? 10.0f : v < -10.0f ? -10.0f : v; };
  // Each gain is the true distance between target and centre divided by the measured one. Across,
  // that is 512 at width 1280, so a measured 256 gives 2.0; upwards it is 240 - 48 = 192 and
  // downwards 352 - 240 = 112. The sign of the measured difference stays in the gain. A difference
  // of 8 would give 64 across, which the clamp cuts to 10.
  const float half = static_cast<float>(W / 2 - 128);
  gunsensor_cal c;
  c.centre_x = static_cast<int16_t>(p.xs[4]);
  c.centre_y = static_cast<int16_t>(p.ys[4]);
  c.gain_left = clamp(half / static_cast<float>(d[0]));
  c.gain_right = clamp(half / static_cast<float>(d[1]));
  c.gain_up = clamp(192.0f / static_cast<float>(d[2]));
  c.gain_down = clamp(112.0f / static_cast<float>(d[3]));
  gunsensor_set_calibration(p.gun, c);
  p.calib_step = 2;
  return 0;
}

void led_board_page() {
  const int W = total_width();
  gunsensor_queue_command(3);
  auto line = [](int row, const char *t) {
    tm_cell(40 - static_cast<int>(std::strlen(t)) / 2, row, kTmWhite, "%s", t);
  };
  line(6, "GUN CHECK");
  line(8, "LED BOARD CHECK");
  line(10, "POINT EACH GUN TO THE CENTER OF SCREEN");
  box(W / 2 - 48, 238, W / 2 + 48, 242, kBlue);
  box(W / 2 - 2, 192, W / 2 + 2, 288, kBlue);
  // Cell offsets of the ten lamps around the gun's centre, starting at the lower right and running
  // clockwise. Lamp 0 is bit 9 and lamp 9 is bit 0.
  static const int kDx[10] = {4, 0, -4, -8, -8, -4, 0, 4, 8, 8}, kDy[10] = {2, 2, 2, 2, -2, -2, -2, -2, -2, 2};
  const int guns = 2 * units_present();
  for (int g = 0; g < guns; ++g) {
    tm_cell(40 * g + 16, 20, kTmWhite, "PLAYER %d", g + 1);
    box(84 + 320 * g, 284, 244 + 320 * g, 372, 0xFF808080u);
    uint16_t bits = 0;
    gunsensor_get_led_bits(g, &bits);
    for (int j = 0; j < 10; ++j)
      tm_cell(40 * g + 20 + kDx[j], 20 + kDy[j], (bits >> (9 - j)) & 1 ? 0xFFFFC000u : kBlack, "o");
  }
  tm_at(1, text_align_hcentre | text_align_vcentre, kTmWhite, 320, 432, "P1 START BUTTON = EXIT");
}

bool unchanged() {
  const gun_page &p = g_page;
  if (p.calibrated != p.start_mask) return false;
  const int units = units_present();
  // With no unit answering there are no driver records worth comparing, so the mask alone decides
  // and a changed frequency id is not looked at.
  if (units == 0) return true;
  if (stored_frequency() != p.frequency_id) return false;
  for (int g = 0; g < 2 * units; ++g) {
    const gunsensor_cal *c = gunsensor_get_calibration(g);
    if (c && !same_cal(*c, stored_cal(g))) return false;
  }
  return true;
}

// 1 when the page is done.
int leaving_page() {
  gun_page &p = g_page;
  if (p.calib_step == 0) {
    p.calib_step = 1;
    // Nothing to save: the page ends at once, without the prompt or the closing message.
    if (unchanged()) return 1;
  }
  test_prompt_save_changes(p.choice);
  const test_input_links &in = tm_in();
  if (in.test_pressed() || in.switch_pressed(1) || in.key_pressed(kVkRight) || in.switch_pressed(3) ||
      in.key_pressed(kVkLeft)) {
    p.choice ^= 1;
    tm_trace("save choice %d", p.choice);
  }
  if (!leave_pressed()) return 0;
  p.frames = 60;
  const int guns = 2 * units_present();
  if (p.choice) {
    store_u16(kCfgGunMask, p.calibrated);
    store_u16(kCfgGunFrequency, p.frequency_id);
    for (int g = 0; g < guns; ++g)
      if (const gunsensor_cal *c = gunsensor_get_calibration(g)) store_cal(g, *c);
    p.save_result = tm_save_settings("GUN CHECK");
  } else {
    store_u16(kCfgGunMask, p.start_mask);
    // The live block still holds the old records, since store_cal runs only in the branch above,
    // so they can be loaded back into the driver.
    for (int g = 0; g < guns; ++g) gunsensor_set_calibration(g, stored_cal(g));
  }
  // Must follow both branches, so the caller's copy gets the values that were finally kept.
  if (g_edited) std::memcpy(g_edited, live() + kGunDataOffset, kGunDataSize);
  set_step(4);
  return 0;
}
}  // namespace

void gun_check_start(uint8_t *edited_gun_data) {
  std::memset(&g_page, 0, sizeof g_page);
  g_edited = edited_gun_data;
  gunsensor_load_calibration();
  gunsensor_queue_command(4);
  for (int g = 0; g < 4; ++g) gunsensor_set_smoothing(g, 0);
  g_page.calibrated = g_page.start_mask = stored_mask();
  g_page.frequency_id = stored_frequency();
}

// Reads the live block, so it confirms a newly saved id and undoes one that was discarded or left
// unfinished.
void gun_check_end() { gunsensor_set_frequency_id(stored_frequency()); }

int32_t gun_check_step() {
  gun_page &p = g_page;
  switch (p.step) {
    case 0:
      main_page();
      if (leave_pressed()) {
        p.choice = 0;
        // Holding TEST is tested before P2 START, so the LED check cannot open while it is down.
        // If two triggers go in the same frame, the lowest gun wins.
        set_step(3);
      } else if (tm_in().test_down()) {
        const int guns = 2 * units_present();
        for (int g = 0; g < guns; ++g)
          if (tm_in().switch_pressed(2 * g + 1)) {
            snd_play_se(kShotSe);
            p.gun = g;
            set_step(1);
            break;
          }
      } else if (tm_in().switch_pressed(2)) {
        set_step(2);
      }
      return 0;
    case 1:
      if (calibration_page()) set_step(0);
      return 0;
    case 2:
      led_board_page();
      if (tm_in().switch_pressed(0)) set_step(0);
      return 0;
    case 3:
      return leaving_page();
    default:
      if (p.choice && !p.save_result) test_msg_save_failed();
      else if (p.choice) test_msg_now_saving();
      else test_msg_no_modification();
      // frames starts at 60, so the message is drawn for 61 calls, the last of which returns 1.
      return --p.frames < 0 ? 1 : 0;
  }
}
